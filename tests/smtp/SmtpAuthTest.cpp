// Logging in: AUTH LOGIN, the offered mechanisms, the SASL path.
#include <gtest/gtest.h>

#include "SmtpFixture.h"
#include "mail/Base64.h"
#include "smtp/SmtpAuth.h"

namespace smtptest {
namespace {

using Lines = std::vector<std::string>;

// Row: capability lines from an EHLO reply and the mechanism names AuthMechanisms must pull out of
// them.
struct MechanismCase {
  const char* name;
  Lines capabilities;
  Lines mechanisms;
  friend void PrintTo(const MechanismCase& c, std::ostream* os) { *os << c.name; }
};

class AuthMechanisms : public testing::TestWithParam<MechanismCase> {};

TEST_P(AuthMechanisms, ReadsTheOfferedNames) {
  // The second argument is the keyword looked for at the start of each capability line.
  EXPECT_EQ(smtp::AuthMechanisms(GetParam().capabilities, "AUTH"), GetParam().mechanisms);
}

// Rows: the blank and "=" forms on two lines merge with LOGIN listed once; names are upper-cased;
// "AUTHLOGIN" and "XAUTH LOGIN" give nothing, as the keyword must open the line and be followed by
// a blank or "="; an "=" inside the list splits like a blank and a double blank gives no empty
// name; a bare "AUTH" offers nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, AuthMechanisms,
    testing::Values(MechanismCase{"BlankAndEqualsFormsMerge", {"AUTH LOGIN PLAIN", "AUTH=LOGIN"}, {"LOGIN", "PLAIN"}},
                    MechanismCase{"LowerCaseIsUpperCased", {"auth=login"}, {"LOGIN"}},
                    MechanismCase{"KeywordMustBeFollowedByBlankOrEquals", {"AUTHLOGIN", "XAUTH LOGIN"}, {}},
                    MechanismCase{"EqualsInsideCountsAsBlank", {"AUTH CRAM-MD5=PLAIN  DIGEST-MD5"},
                                  {"CRAM-MD5", "PLAIN", "DIGEST-MD5"}},
                    MechanismCase{"OtherLinesIgnored", {"SIZE 100", "PIPELINING", "AUTH"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A script up to the end of EHLO with the given capability lines.
SmtpScript Offering(const std::string& ehloReply) {
  // "\n" separates the lines of one reply, as in the multi-line EHLO replies passed here.
  return SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say(ehloReply);
}

// The login lines for a user name and password, each with its prompt.
SmtpScript& LogIn(SmtpScript& s, const std::string& username, const std::string& password, const char* reply) {
  // The server prompts with its two 334 lines in a fixed order; the client must send the user name
  // and then the password, each as one base64 line; `reply` answers the password.
  s.Hear("AUTH LOGIN").Say("334 VXNlcm5hbWU6").Hear(mail::EncodeBase64(username)).Say("334 UGFzc3dvcmQ6");
  return s.Hear(mail::EncodeBase64(password)).Say(reply);
}

// The sequential envelope and the message, with the replies.
SmtpScript& Delivery(SmtpScript& s) {
  // The client opens each message with RSET before MAIL FROM, so every delivery script expects it;
  // HearMessage takes the writer's text and the closing dot.
  return s.Hear("RSET").Say("250 ok").Hear("MAIL FROM:<me@example.com>").Say("250 ok").Hear("RCPT TO:<you@example.org>")
      .Say("250 ok").Hear("DATA").Say("354 go").HearMessage(SmtpFixture::MessageText()).Say("250 q");
}

// The same lines as the client sends them, for comparing with what the server recorded; CrLf ends
// every line, so the final "." stands on its own line.
const std::string kTransaction =
    CrLf({"RSET", "MAIL FROM:<me@example.com>", "RCPT TO:<you@example.org>", "DATA"}) + SmtpFixture::MessageText() +
    CrLf({"."});

// Row: EHLO reply, user name and auth type for a session that must send no AUTH line.
struct NoLoginCase {
  const char* name;
  const char* ehloReply;
  const char* username;
  smtp::TSMTPAuthenticationType authType;
  friend void PrintTo(const NoLoginCase& c, std::ostream* os) { *os << c.name; }
};

class NoLoginLine : public SmtpFixture, public testing::WithParamInterface<NoLoginCase> {};

TEST_P(NoLoginLine, SendsTheMessageWithoutLoggingIn) {
  SmtpScript script = Offering(GetParam().ehloReply);
  Start({Delivery(script)});
  client.SetUsername(GetParam().username);
  client.SetPassword("secret");
  client.SetAuthType(GetParam().authType);
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  client.SendMail(message);
  // No AUTH line was sent, yet LoggedIn is true: a skipped login counts as done.
  EXPECT_TRUE(client.LoggedIn());
  EXPECT_EQ(Sent(), "EHLO client.test\r\n" + kTransaction);
}

// An empty user name with the default type, or a named user with atNone, each skip login even
// though AUTH LOGIN is offered.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoLoginLine,
    testing::Values(NoLoginCase{"EmptyUserName", "250-fake\n250 AUTH LOGIN", "", smtp::TSMTPAuthenticationType::atDefault},
                    NoLoginCase{"LoginSwitchedOff", "250-fake\n250 AUTH LOGIN PLAIN", "user",
                                smtp::TSMTPAuthenticationType::atNone}),
    [](const auto& info) { return std::string(info.param.name); });

// A user name the server offers no way to use: the message must not go
// out without the login the user asked for.
struct LoginNotOfferedCase {
  const char* name;
  // The script runs only as far as the client gets before the error.
  SmtpScript script;
  std::string sent;
  friend void PrintTo(const LoginNotOfferedCase& c, std::ostream* os) { *os << c.name; }
};

class LoginNotOffered : public SmtpFixture, public testing::WithParamInterface<LoginNotOfferedCase> {};

TEST_P(LoginNotOffered, FailsBeforeAnyTransactionLine) {
  Start({GetParam().script});
  client.SetUsername("user");
  client.SetPassword("secret");
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  try {
    client.SendMail(message);
    ADD_FAILURE() << "sent without the login";
  } catch (const smtp::ELoginNotOffered& e) {
    EXPECT_STREQ(e.what(), "服务器不支持登录（未提供 PLAIN 或 LOGIN 认证方式）");
  }
  EXPECT_FALSE(client.LoggedIn());
  // Sent holds only the greeting-phase lines: the error is raised before RSET or MAIL FROM.
  EXPECT_EQ(Sent(), GetParam().sent);
}

// Rows: no AUTH line, only mechanisms other than PLAIN and LOGIN, and a 502 to EHLO after which
// the client falls back to HELO, which brings no capabilities and appears in Sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginNotOffered,
    testing::Values(LoginNotOfferedCase{"NoAuthLine", Offering("250-fake\n250 8BITMIME"), "EHLO client.test\r\n"},
                    LoginNotOfferedCase{"OnlyOtherMechanisms", Offering("250-fake\n250 AUTH CRAM-MD5 XOAUTH2"),
                                        "EHLO client.test\r\n"},
                    LoginNotOfferedCase{"HeloOnly", Offering("502 no").Hear("HELO client.test").Say("250 ok"),
                                        "EHLO client.test\r\nHELO client.test\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LoginLinesCase {
  const char* name;
  const char* ehloReply;
  std::string username;
  std::string password;
  friend void PrintTo(const LoginLinesCase& c, std::ostream* os) { *os << c.name; }
};

class LoginLines : public SmtpFixture, public testing::WithParamInterface<LoginLinesCase> {};

TEST_P(LoginLines, SendsUserNameThenPasswordEachAsOneBase64Line) {
  // The prompts swapped: the client answers in its order, whatever they ask.
  SmtpScript script = Offering(GetParam().ehloReply);
  script.Hear("AUTH LOGIN").Say("334 UGFzc3dvcmQ6").Hear(mail::EncodeBase64(GetParam().username));
  script.Say("334 VXNlcm5hbWU6").Hear(mail::EncodeBase64(GetParam().password)).Say("235 2.7.0 ok");
  Start({Delivery(script)});
  client.SetUsername(GetParam().username);
  client.SetPassword(GetParam().password);
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  client.SendMail(message);
  // Each value goes out as exactly one line, with no wrapping even for the 90-byte password, and
  // the transaction follows directly.
  EXPECT_EQ(Sent(), "EHLO client.test\r\nAUTH LOGIN\r\n" + mail::EncodeBase64(GetParam().username) + "\r\n" +
                        mail::EncodeBase64(GetParam().password) + "\r\n" + kTransaction);
}

// Rows cover an empty password, long values that must stay on one line, the lower-case
// "auth=login" form and non-ASCII bytes handed to the encoder unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginLines,
    testing::Values(LoginLinesCase{"EmptyPasswordIsAnEmptyLine", "250-fake\n250 AUTH LOGIN", "user", ""},
                    LoginLinesCase{"LongValuesStayOnOneLine", "250-fake\n250 AUTH PLAIN LOGIN",
                                   "a.very.long.user.name.for.the.mail.server@some.example.org.cn", std::string(90, 'p')},
                    LoginLinesCase{"LowerCaseEqualsForm", "250-fake\n250 auth=login", "user", "pw"},
                    LoginLinesCase{"GbkBytesSentUnchanged", "250-fake\n250 AUTH LOGIN", "\xD3\xC3\xBB\xA7", "\xC3\xDC"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  int answeredStep;  // 0: AUTH LOGIN, 1: user name, 2: password
  const char* reply;
  int code;
  const char* text;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class LoginRefused : public SmtpFixture, public testing::WithParamInterface<RefusalCase> {};

TEST_P(LoginRefused, FailsWithTheServersReplyAndSendsNothingMore) {
  const RefusalCase& c = GetParam();
  SmtpScript script = Offering(kEhloAuthPipelining);
  const char* lines[] = {"AUTH LOGIN", "dXNlcg==", "d3Jvbmc="};
  const char* prompts[] = {"334 VXNlcm5hbWU6", "334 UGFzc3dvcmQ6"};
  // Adds the exchanges the server accepts before the refused step; with answeredStep 1, AUTH LOGIN
  // gets its prompt and the user name line gets the refusal.
  for (int step = 0; step < c.answeredStep; ++step) script.Hear(lines[step]).Say(prompts[step]);
  // After the refusal the server expects only QUIT, so any further login or transaction line would
  // be a mismatch.
  script.Hear(lines[c.answeredStep]).Say(c.reply).Hear("QUIT").Say("221 bye").Close();
  Start({script});
  client.SetUsername("user");
  client.SetPassword("wrong");
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { client.SendMail(message); });
  EXPECT_EQ(e.ReplyCode(), c.code);
  EXPECT_STREQ(e.what(), c.text);
  EXPECT_FALSE(client.LoggedIn());
  // A refused login leaves the connection open; DisconnectFromServer(true) then sends the QUIT the
  // script expects.
  EXPECT_TRUE(client.IsConnected());
  client.DisconnectFromServer(true);
  const Lines login = {"AUTH LOGIN", "dXNlcg==", "d3Jvbmc="};
  std::string expected = "EHLO client.test\r\n";
  // EHLO, then the login lines up to and including the refused one; with answeredStep 1 that is
  // "AUTH LOGIN" and "dXNlcg==".
  for (int step = 0; step <= c.answeredStep; ++step) expected += login[static_cast<std::size_t>(step)] + "\r\n";
  EXPECT_EQ(Sent(), expected + "QUIT\r\n");
}

// The error text is the reply's text without the code or enhanced code, ended with CRLF.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginRefused,
    testing::Values(RefusalCase{"AuthLoginRefused", 0, "504 5.5.4 Unrecognized authentication type", 504,
                                "Unrecognized authentication type\r\n"},
                    RefusalCase{"UserNameNotAnsweredWith334", 1, "535 5.7.8 Error: authentication failed", 535,
                                "Error: authentication failed\r\n"},
                    RefusalCase{"PasswordRefused", 2, "535 5.7.8 Authentication credentials invalid", 535,
                                "Authentication credentials invalid\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmtpFixture, FailedLoginIsTriedAgainWithTheNextMessage) {
  SmtpScript script = Offering("250-fake\n250 AUTH LOGIN");
  LogIn(script, "user", "pw", "535 no");
  LogIn(script, "user", "pw", "235 yes");
  Start({Delivery(script)});
  client.SetUsername("user");
  client.SetPassword("pw");
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  // The 535 raises before any transaction line; the second SendMail starts again from AUTH LOGIN,
  // so Sent shows the login twice and the transaction once.
  EXPECT_THROW(client.SendMail(message), smtp::ESMTPReplyError);
  client.SendMail(message);
  const std::string login = CrLf({"AUTH LOGIN", "dXNlcg==", "cHc="});
  EXPECT_EQ(Sent(), "EHLO client.test\r\n" + login + login + kTransaction);
}

TEST_F(SmtpFixture, LoginIsRepeatedOnEveryNewConnection) {
  std::vector<SmtpScript> scripts;
  for (int i = 0; i < 2; ++i) {
    SmtpScript s = Offering("250-fake\n250 AUTH LOGIN");
    // One script per connection, each expecting a full login, one delivery and QUIT.
    scripts.push_back(Delivery(LogIn(s, "user", "pw", "235 yes")).Hear("QUIT").Say("221 bye").Close());
  }
  Start(scripts);
  client.SetUsername("user");
  client.SetPassword("pw");
  mail::TMessage message;
  FillMessage(message);
  for (int i = 0; i < 2; ++i) {
    // Each round disconnects and connects anew, so the second SendMail runs on a fresh connection
    // and must log in again.
    client.DisconnectFromServer(true);
    client.ConnectToServer();
    client.SendMail(message);
  }
  client.DisconnectFromServer(true);
  // Finish waits for both scripts to end before either connection's lines are compared.
  ASSERT_TRUE(server->Finish());
  const std::string expected =
      "EHLO client.test\r\n" + CrLf({"AUTH LOGIN", "dXNlcg==", "cHc="}) + kTransaction + "QUIT\r\n";
  EXPECT_EQ(server->Received(0), expected);
  EXPECT_EQ(server->Received(1), expected);
}

TEST_F(SmtpFixture, SaslWithoutMechanismsFailsBeforeAnyLine) {
  Start({Offering(kEhloAuthPipelining)});
  // atSASL with no mechanisms added raises ESASLMechNeeded before AUTH is sent, so Sent shows only
  // EHLO.
  client.SetAuthType(smtp::TSMTPAuthenticationType::atSASL);
  client.SetUsername("user");
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  try {
    client.SendMail(message);
    FAIL() << "sent without mechanisms";
  } catch (const smtp::ESASLMechNeeded& e) {
    EXPECT_STREQ(e.what(), "Need SASL mechanisms to login with it!!");
  }
  EXPECT_FALSE(client.LoggedIn());
  EXPECT_EQ(Sent(), CrLf({"EHLO client.test"}));
}

TEST_F(SmtpFixture, NoLoginWhenTurnedOff) {
  SmtpScript script = Offering(kEhloAuthPipelining);
  // The server answers only after all four commands arrive, so the client must send them without
  // waiting for replies, as the EHLO reply offers PIPELINING.
  script.Hear({"RSET", "MAIL FROM:<me@example.com>", "RCPT TO:<you@example.org>", "DATA"})
      .Say("250 ok\n250 ok\n250 ok\n354 go")
      .HearMessage(MessageText())
      .Say("250 q");
  Start({script});
  client.SetAuthType(smtp::TSMTPAuthenticationType::atNone);
  client.SetUsername("user");
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  client.SendMail(message);
  // atNone with a user name set still leaves the client marked logged in.
  EXPECT_TRUE(client.LoggedIn());
  EXPECT_EQ(Sent(), "EHLO client.test\r\n" + kTransaction);
}

// A mechanism that answers each challenge with a fixed text and records
// what it was asked.
class ScriptedMechanism : public smtp::TSASL {
 public:
  explicit ScriptedMechanism(std::string name) : name_(std::move(name)) {}
  // The name the client matches against the mechanisms the server offers.
  std::string ServiceName() const override { return name_; }
  // StartAuthenticate gets the first challenge and ContinueAuthenticate each later one; both
  // record it, so a test can see what the server asked.
  std::string StartAuthenticate(const std::string& challenge) override {
    challenges.push_back(challenge);
    return "first answer";
  }
  std::string ContinueAuthenticate(const std::string& challenge) override {
    challenges.push_back(challenge);
    return "next answer";
  }
  // Public so tests can read the recorded challenges.
  Lines challenges;

 private:
  std::string name_;
};

TEST_F(SmtpFixture, SaslTriesUsableMechanismsFromTheLastAndAnswersChallenges) {
  // X-ONE and X-TWO are offered; X-THREE is registered below but not offered.
  SmtpScript script = Offering("250-fake\n250 AUTH X-ONE X-TWO");
  // The trailing blank after the challenge is dropped before decoding: the mechanism records "who
  // are you?".
  script.Hear("AUTH X-TWO").Say("334 " + mail::EncodeBase64("who are you?") + " ");
  script.Hear(mail::EncodeBase64("first answer")).Say("334 " + mail::EncodeBase64("really?"));
  script.Hear(mail::EncodeBase64("next answer")).Say("235 2.7.0 welcome");
  Start({Delivery(script)});
  auto one = std::make_shared<ScriptedMechanism>("X-ONE");
  auto two = std::make_shared<ScriptedMechanism>("X-TWO");
  auto absent = std::make_shared<ScriptedMechanism>("X-THREE");
  client.SASLMechanisms().Add(one);
  client.SASLMechanisms().Add(two);
  // Registered as one, two, absent; the client skips the unoffered X-THREE and uses X-TWO, the
  // last usable one, so `one` is never asked.
  client.SASLMechanisms().Add(absent);
  client.SetAuthType(smtp::TSMTPAuthenticationType::atSASL);
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  client.SendMail(message);
  EXPECT_EQ(two->challenges, (Lines{"who are you?", "really?"}));
  EXPECT_TRUE(one->challenges.empty());
  EXPECT_EQ(Sent(), CrLf({"EHLO client.test", "AUTH X-TWO", mail::EncodeBase64("first answer"),
                          mail::EncodeBase64("next answer")}) +
                        kTransaction);
}

TEST_F(SmtpFixture, SaslAnswerRefusedRaisesTheReply) {
  // The mechanism names itself in lower case; the wire has the offered name.
  SmtpScript script = Offering("250-fake\n250 AUTH X-ONE");
  script.Hear("AUTH X-ONE").Say("334 " + mail::EncodeBase64("?")).Hear(mail::EncodeBase64("first answer"));
  Start({script.Say("535 5.7.8 bad answer")});
  auto mechanism = std::make_shared<ScriptedMechanism>("x-one");
  client.SASLMechanisms().Add(mechanism);
  client.SetAuthType(smtp::TSMTPAuthenticationType::atSASL);
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  // A 535 after the mechanism's answer surfaces as ESMTPReplyError carrying that code.
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { client.SendMail(message); });
  EXPECT_EQ(e.ReplyCode(), 535);
  EXPECT_FALSE(client.LoggedIn());
  // Called for its checks only: it closes the client and verifies that the server's script ran to
  // its end.
  Sent();
}

TEST(SaslMechanisms, EntryLeavesTheListWhenItsMechanismIsDestroyed) {
  smtp::TSASLEntries entries;
  auto kept = std::make_shared<ScriptedMechanism>("A");
  auto dropped = std::make_shared<ScriptedMechanism>("B");
  entries.Add(kept);
  entries.Add(dropped);
  // `kept` is added twice and stays in the list twice; resetting `dropped` destroys its mechanism,
  // since the list does not keep it alive, and its entry leaves, so two entries remain and the
  // second is `kept`.
  entries.Add(kept);
  dropped.reset();
  ASSERT_EQ(entries.Count(), 2);
  EXPECT_EQ(entries.Item(1).SASL(), kept);
}

}  // namespace
}  // namespace smtptest
