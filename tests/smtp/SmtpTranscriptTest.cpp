// The session against a scripted peer in memory: TLS choices, the login
// method, MAIL FROM parameters, and servers that misbehave.
#include <gtest/gtest.h>

#include <string>

#include "TranscriptFixture.h"
#include "mail/Base64.h"
#include "platform/HostName.h"
#include "smtp/GreetingName.h"

namespace smtptest {
namespace {

using smtp::TUseTLS;
using namespace std::chrono_literals;

// Offers STARTTLS and only AUTH LOGIN in the clear; kAfterTls offers AUTH PLAIN LOGIN and 8BITMIME
// but no STARTTLS. The two lists share no entry, so a test can tell from Capabilities() which EHLO
// reply the client kept.
constexpr const char* kStartTlsOffered = "250-fake.test\n250-STARTTLS\n250 AUTH LOGIN";
constexpr const char* kAfterTls = "250-fake.test\n250-AUTH PLAIN LOGIN\n250 8BITMIME";

// The transaction after the hello, sequential, and what the client writes
// for it.
SmtpScript& Deliver(SmtpScript& s) {
  // Each command is heard and answered on its own, so this only fits a server that did not offer
  // PIPELINING. RSET comes first because the client opens every transaction with it, even on a
  // fresh connection.
  return s.Hear("RSET").Say("250 ok").Hear("MAIL FROM:<me@example.com>").Say("250 ok").Hear("RCPT TO:<you@example.org>")
      .Say("250 ok").Hear("DATA").Say("354 go").HearMessage(SmtpFixture::MessageText()).Say("250 queued");
}

// Builds the bytes a peer should receive for one non-pipelined transaction. mailParameters is
// appended right after the sender's angle bracket, so an ESMTP parameter such as " SIZE=123" needs
// its leading space. The message text ends with a lone "." line.
std::string Transaction(const std::string& mailParameters = "") {
  return CrLf({"RSET", "MAIL FROM:<me@example.com>" + mailParameters, "RCPT TO:<you@example.org>", "DATA"}) +
         SmtpFixture::MessageText() + CrLf({"."});
}

// ---- when TLS starts

struct TlsChoiceCase {
  const char* name;
  TUseTLS useTls;
  const char* username;
  const char* firstEhlo;
  // When true, the script expects STARTTLS, a 220, a handshake and a second EHLO after the first
  // EHLO reply. When false, the session stays at one EHLO.
  bool startTls;
  friend void PrintTo(const TlsChoiceCase& c, std::ostream* os) { *os << c.name; }
};

class TlsChoice : public TranscriptFixture, public testing::WithParamInterface<TlsChoiceCase> {};

TEST_P(TlsChoice, StartsTlsOnlyWhereChosenOrWhereAPasswordWouldCrossInTheClear) {
  const TlsChoiceCase& c = GetParam();
  SmtpScript script;
  // With implicit TLS, the handshake comes before the greeting, so StartTls() goes at the head of
  // the script.
  if (c.useTls == TUseTLS::utUseImplicitTLS) script.StartTls();
  script.Say(kGreeting).Hear("EHLO client.test").Say(c.firstEhlo);
  if (c.startTls) script.Hear("STARTTLS").Say("220 2.0.0 go ahead").StartTls().Hear("EHLO client.test").Say(kAfterTls);
  Play({script});
  client.SetUseTLS(c.useTls);
  client.SetUsername(c.username);
  client.SetTlsCaFile("/etc/test-ca.pem");
  client.ConnectToServer();

  // Either path leaves TLS running: a STARTTLS upgrade or implicit TLS from the start. Only
  // NoneWithoutLoginStaysPlain, NoneWithLoginButNotOffered and ExplicitNotOffered end in the
  // clear.
  const bool tls = c.startTls || c.useTls == TUseTLS::utUseImplicitTLS;
  EXPECT_EQ(client.TlsActive(), tls);
  EXPECT_EQ(peer->Written(0), c.startTls ? CrLf({"EHLO client.test", "STARTTLS", "EHLO client.test"})
                                         : CrLf({"EHLO client.test"}));
  if (c.startTls) {
    // Only the list from the EHLO under TLS may survive. A STARTTLS or AUTH LOGIN taken from the
    // plain reply would show that clear-text capabilities leaked through.
    EXPECT_EQ(client.Capabilities(), (std::vector<std::string>{"AUTH PLAIN LOGIN", "8BITMIME"}))
        << "the capabilities of the clear part are forgotten";
  }
  if (tls) {
    // The handshake must check the configured server name, not the fake.test the server announces
    // in its EHLO reply. It must also use the given CA file with verification turned on.
    EXPECT_EQ(peer->TlsOptionsOf(0).hostName, "mail.example.test");
    EXPECT_EQ(peer->TlsOptionsOf(0).caFile, "/etc/test-ca.pem");
    EXPECT_TRUE(peer->TlsOptionsOf(0).verify);
  }
  EXPECT_TRUE(peer->Played(0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TlsChoice,
    testing::Values(TlsChoiceCase{"NoneWithoutLoginStaysPlain", TUseTLS::utNoTLSSupport, "", kStartTlsOffered, false},
                    TlsChoiceCase{"NoneWithLoginProtectsThePassword", TUseTLS::utNoTLSSupport, "user",
                                  kStartTlsOffered, true},
                    TlsChoiceCase{"NoneWithLoginButNotOffered", TUseTLS::utNoTLSSupport, "user",
                                  "250-fake.test\n250 AUTH LOGIN", false},
                    TlsChoiceCase{"ExplicitOffered", TUseTLS::utUseExplicitTLS, "", kStartTlsOffered, true},
                    TlsChoiceCase{"ExplicitNotOffered", TUseTLS::utUseExplicitTLS, "", "250 fake.test", false},
                    TlsChoiceCase{"RequiredOffered", TUseTLS::utUseRequireTLS, "", "250-fake.test\n250 starttls", true},
                    TlsChoiceCase{"ImplicitFromTheFirstByte", TUseTLS::utUseImplicitTLS, "user", kStartTlsOffered,
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscriptFixture, RequiredTlsNotOfferedEndsTheSessionBeforeAnythingElse) {
  // With the required TLS missing, the script allows only QUIT after the EHLO. The login set on
  // the next line must not produce any AUTH line.
  Play({SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say("250-fake.test\n250 AUTH LOGIN").Hear("QUIT").Say(
      "221 bye")});
  client.SetUseTLS(TUseTLS::utUseRequireTLS);
  client.SetUsername("user");
  EXPECT_THROW(client.ConnectToServer(), smtp::ETlsNotOffered);
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(peer->Written(0), CrLf({"EHLO client.test", "QUIT"}));
}

TEST_F(TranscriptFixture, PasswordSetAfterConnectingStillWaitsForTls) {
  SmtpScript script = SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say(kStartTlsOffered);
  script.Hear("STARTTLS").Say("220 go").StartTls().Hear("EHLO client.test").Say(kAfterTls);
  // The string has an explicit length of 12 (NUL, 4 bytes of user, NUL, 6 bytes of secret). The
  // char-pointer constructor would stop at the first NUL and encode an empty string.
  script.Hear("AUTH PLAIN " + mail::EncodeBase64(std::string("\0user\0secret", 12))).Say("235 2.7.0 ok");
  Play({Deliver(script)});
  // No user name is set at connect time, so ConnectToServer stays plain. SendMail then sees the
  // credentials and has to run STARTTLS and a second EHLO before AUTH.
  client.ConnectToServer();
  client.SetUsername("user");
  client.SetPassword("secret");
  mail::TMessage message;
  FillMessage(message);
  client.SendMail(message);
  // Only what the client wrote before the handshake is checked here. The AUTH line must appear
  // only in the encrypted part.
  EXPECT_EQ(peer->WrittenInClear(0), CrLf({"EHLO client.test", "STARTTLS"}));
  EXPECT_TRUE(peer->Played(0));
}

TEST_F(TranscriptFixture, NewConnectionLogsInAgainAfterARefusedQuit) {
  const std::string login = "AUTH PLAIN " + mail::EncodeBase64(std::string("\0user\0secret", 12));
  auto session = [&login] {
    SmtpScript s = SmtpScript().StartTls().Say(kGreeting).Hear("EHLO client.test").Say("250-fake.test\n250 AUTH PLAIN");
    return Deliver(s.Hear(login).Say("235 2.7.0 ok"));
  };
  // The first connection refuses QUIT with a 500, and the second is a full session of its own. The
  // second script expects the AUTH PLAIN line again, so the logged-in state must not carry over
  // from the first connection.
  Play({session().Hear("QUIT").Say("500 5.5.2 what?"), session()});
  client.SetUseTLS(TUseTLS::utUseImplicitTLS);
  client.SetUsername("user");
  client.SetPassword("secret");
  mail::TMessage message;
  FillMessage(message);
  client.ConnectToServer();
  client.SendMail(message);
  // The refused QUIT surfaces as a reply error. The client must still be able to open a fresh
  // connection afterwards.
  EXPECT_THROW(client.DisconnectFromServer(true), smtp::ESMTPReplyError);
  client.ConnectToServer();
  client.SendMail(message);
  EXPECT_TRUE(peer->Played(1)) << "the second connection logged in too";
}

// ---- TLS that fails

struct TlsFailureCase {
  const char* name;
  platform::TlsFailure failure;
  const char* reason;
  friend void PrintTo(const TlsFailureCase& c, std::ostream* os) { *os << c.name; }
};

class TlsFails : public TranscriptFixture, public testing::WithParamInterface<TlsFailureCase> {};

TEST_P(TlsFails, NamesTheReasonAndSendsNothingMore) {
  const SmtpScript good = Deliver(SmtpScript().StartTls().Say(kGreeting).Hear("EHLO client.test").Say("250 fake.test"));
  // There are three connections in order. The first fails its STARTTLS handshake after the 220.
  // The second fails an implicit handshake before any byte. The third is a working implicit
  // session.
  Play({SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say(kStartTlsOffered).Hear("STARTTLS").Say("220 go").FailTls(
            GetParam().failure),
        SmtpScript().FailTls(GetParam().failure), good});
  client.SetUseTLS(TUseTLS::utUseExplicitTLS);
  // Attempt 0 uses STARTTLS and attempt 1 uses implicit TLS, switched at the end of each pass.
  // Both must raise ETlsError that carries the platform's failure kind and a message containing
  // the case's reason text.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      client.ConnectToServer();
      ADD_FAILURE() << "connected despite the failed handshake";
    } catch (const smtp::ETlsError& e) {
      EXPECT_EQ(e.Reason(), GetParam().failure);
      EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
    EXPECT_FALSE(client.IsConnected());
    // Disconnecting after a failed handshake is called the way a caller would, and must not write
    // anything.
    client.DisconnectFromServer(true);
    client.SetUseTLS(TUseTLS::utUseImplicitTLS);
  }
  EXPECT_EQ(peer->Written(0), CrLf({"EHLO client.test", "STARTTLS"})) << "no QUIT in the clear after the failure";
  // The implicit handshake failed before the greeting, so the client wrote nothing at all on the
  // second connection.
  EXPECT_EQ(peer->Written(1), "");
  // The next row starts clean.
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  client.SendMail(message);
  EXPECT_TRUE(peer->Played(2));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TlsFails,
    testing::Values(TlsFailureCase{"Expired", platform::TlsFailure::kExpired, "证书已过期"},
                    TlsFailureCase{"WrongHost", platform::TlsFailure::kWrongHost, "证书与服务器名称不符"},
                    TlsFailureCase{"UnknownIssuer", platform::TlsFailure::kUnknownIssuer, "证书的签发机构不受信任"},
                    TlsFailureCase{"Handshake", platform::TlsFailure::kHandshake, "握手失败"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- which login

struct LoginChoiceCase {
  const char* name;
  bool tls;
  const char* authLine;
  // One line means a single-step AUTH PLAIN answered with 235. Three lines mean AUTH LOGIN, whose
  // two follow-up lines the script answers with 334 prompts before the 235.
  std::vector<std::string> loginLines;  // with the replies below
  friend void PrintTo(const LoginChoiceCase& c, std::ostream* os) { *os << c.name; }
};

class LoginChoice : public TranscriptFixture, public testing::WithParamInterface<LoginChoiceCase> {};

TEST_P(LoginChoice, PrefersPlainUnderTlsAndKeepsLoginInTheClear) {
  const LoginChoiceCase& c = GetParam();
  SmtpScript script;
  if (c.tls) script.StartTls();
  // The offered mechanisms follow "250 " directly. "AUTH=PLAIN" therefore arrives in its
  // equals-sign form, and the client must still read it as offering PLAIN.
  script.Say(kGreeting).Hear("EHLO client.test").Say(std::string("250-fake.test\n250 ") + c.authLine);
  if (c.loginLines.size() == 1) {
    script.Hear(c.loginLines[0]).Say("235 2.7.0 ok");
  } else {
    script.Hear(c.loginLines[0]).Say("334 VXNlcm5hbWU6").Hear(c.loginLines[1]).Say("334 UGFzc3dvcmQ6");
    script.Hear(c.loginLines[2]).Say("235 2.7.0 ok");
  }
  Play({Deliver(script)});
  client.SetUseTLS(c.tls ? TUseTLS::utUseImplicitTLS : TUseTLS::utNoTLSSupport);
  client.SetUsername("user");
  client.SetPassword("secret");
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  client.SendMail(message);
  std::string login;
  // Rebuilds the expected login lines with CRLF endings, so the whole clear or encrypted stream
  // can be compared at once.
  for (const std::string& line : c.loginLines) login += line + "\r\n";
  EXPECT_EQ(peer->Written(0), "EHLO client.test\r\n" + login + Transaction());
  EXPECT_TRUE(client.LoggedIn());
}

// Same 12-byte NUL-separated credential as above, encoded once and shared by the cases that expect
// PLAIN.
const std::string kPlain = "AUTH PLAIN " + mail::EncodeBase64(std::string("\0user\0secret", 12));
const std::vector<std::string> kLogin = {"AUTH LOGIN", "dXNlcg==", "c2VjcmV0"};

INSTANTIATE_TEST_SUITE_P(Cases, LoginChoice,
                         testing::Values(LoginChoiceCase{"BothUnderTls", true, "AUTH LOGIN PLAIN", {kPlain}},
                                         LoginChoiceCase{"BothInTheClear", false, "AUTH PLAIN LOGIN", kLogin},
                                         LoginChoiceCase{"OnlyPlainInTheClear", false, "AUTH=PLAIN", {kPlain}},
                                         LoginChoiceCase{"OnlyLoginUnderTls", true, "AUTH LOGIN", kLogin}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscriptFixture, PlainLoginRefusesANulInTheUserNameBeforeSendingIt) {
  Play({SmtpScript().StartTls().Say(kGreeting).Hear("EHLO client.test").Say("250-fake.test\n250 AUTH PLAIN")});
  client.SetUseTLS(TUseTLS::utUseImplicitTLS);
  // The explicit length of 5 keeps the NUL inside the user name. A PLAIN credential uses NUL as
  // its separator, so this name could not be encoded unambiguously.
  client.SetUsername(std::string("us\0er", 5));
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  EXPECT_THROW(client.SendMail(message), smtp::ENulInLogin);
  // The refusal comes before any AUTH byte; the peer saw only the EHLO.
  EXPECT_EQ(peer->Written(0), CrLf({"EHLO client.test"}));
}

// ---- no password in the clear unless allowed

struct ClearLoginCase {
  const char* name;
  TUseTLS useTls;
  const char* firstEhlo;
  // When true, the client must not send AUTH and the script expects only QUIT. When false, a
  // STARTTLS is offered, so the login may go ahead under TLS.
  bool refused;
  friend void PrintTo(const ClearLoginCase& c, std::ostream* os) { *os << c.name; }
};

class ClearLoginNotAllowed : public TranscriptFixture, public testing::WithParamInterface<ClearLoginCase> {};

TEST_P(ClearLoginNotAllowed, RefusesBeforeAnyAuthByteUnlessTlsProtectsIt) {
  const ClearLoginCase& c = GetParam();
  SmtpScript script = SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say(c.firstEhlo);
  if (c.refused) {
    script.Hear("QUIT").Say("221 bye");
  } else {
    script.Hear("STARTTLS").Say("220 go").StartTls().Hear("EHLO client.test").Say(kAfterTls);
    Deliver(script.Hear(kPlain).Say("235 2.7.0 ok"));
  }
  Play({script});
  client.SetUseTLS(c.useTls);
  client.SetUsername("user");
  client.SetPassword("secret");
  // With clear-text login disallowed, the password may only go out after TLS is active.
  client.SetAllowPlainLogin(false);
  mail::TMessage message;
  FillMessage(message);
  client.ConnectToServer();
  if (!c.refused) {
    client.SendMail(message);
    EXPECT_TRUE(peer->Played(0));
    return;
  }
  try {
    // The refusal is raised from SendMail, not from ConnectToServer. The connection stays open, so
    // the following disconnect can still send QUIT.
    client.SendMail(message);
    ADD_FAILURE() << "the password went out in the clear";
  } catch (const smtp::EPlainLoginRefused& e) {
    EXPECT_STREQ(e.what(), "服务器不支持加密，密码将以明文发送");
  }
  client.DisconnectFromServer(true);
  EXPECT_EQ(peer->Written(0), CrLf({"EHLO client.test", "QUIT"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClearLoginNotAllowed,
    testing::Values(ClearLoginCase{"NoneAndNoStartTls", TUseTLS::utNoTLSSupport, "250-fake.test\n250 AUTH PLAIN LOGIN",
                                   true},
                    ClearLoginCase{"StartTlsWhenOfferedButStripped", TUseTLS::utUseExplicitTLS,
                                   "250-fake.test\n250 AUTH LOGIN", true},
                    ClearLoginCase{"StartTlsOffered", TUseTLS::utNoTLSSupport, kStartTlsOffered, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the greeting name

struct GreetingCase {
  const char* name;
  const char* heloName;
  const char* hostName;
  const char* localAddress;
  const char* greeting;
  friend void PrintTo(const GreetingCase& c, std::ostream* os) { *os << c.name; }
};

class Greeting : public testing::TestWithParam<GreetingCase> {};

TEST_P(Greeting, NamesAQualifiedHostElseThisEndsAddress) {
  const GreetingCase& c = GetParam();
  // GreetingName takes the configured HELO name, the local host name and this end's address, in
  // that order. The cases show the precedence: a set name, then a host name with an inner dot,
  // then a bracketed address literal. With no address, the bare host name is kept.
  EXPECT_EQ(smtp::GreetingName(c.heloName, c.hostName, c.localAddress), c.greeting);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, Greeting,
    testing::Values(GreetingCase{"SetNameWins", "mx.example.org", "vm", "192.0.2.10", "mx.example.org"},
                    GreetingCase{"QualifiedHost", "", "pc.example.org", "192.0.2.10", "pc.example.org"},
                    GreetingCase{"BareHostGivesIPv4Literal", "", "vm", "192.0.2.10", "[192.0.2.10]"},
                    GreetingCase{"BareHostGivesIPv6Literal", "", "vm", "2001:db8::1", "[IPv6:2001:db8::1]"},
                    GreetingCase{"MappedIPv4IsIPv4", "", "vm", "::ffff:192.0.2.10", "[192.0.2.10]"},
                    GreetingCase{"TrailingDotIsNoDomain", "", "vm.", "192.0.2.10", "[192.0.2.10]"},
                    GreetingCase{"LeadingDotIsNoDomain", "", ".local", "192.0.2.10", "[192.0.2.10]"},
                    GreetingCase{"NoAddressKeepsTheBareName", "", "vm", "", "vm"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscriptFixture, HelloWithoutANameUsesTheAddressOfThisEndOfTheConnection) {
  // The expected name comes from the same rule applied to this machine's real host name. The test
  // then holds whether or not that host name is qualified.
  const std::string expected = smtp::GreetingName("", platform::LocalHostName(), "2001:db8::7");
  Play({SmtpScript().Say(kGreeting).Hear("EHLO " + expected).Say("250 fake.test")});
  peer->SetLocalAddress("2001:db8::7");
  client.SetHeloName("");
  client.ConnectToServer();
  EXPECT_TRUE(peer->Played(0));
}

// ---- a server that closes with bytes unread

struct LeftoverCase {
  const char* name;
  // Raw bytes sent after the message's final "." and before the server closes. These may include a
  // reply the client never asked for.
  std::string afterData;  // the server's bytes after the message, then it closes
  // True when these bytes hold no complete final reply, so SendMail must fail on the close.
  bool sendFails;
  friend void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }
};

class Leftovers : public TranscriptFixture, public testing::WithParamInterface<LeftoverCase> {};

TEST_P(Leftovers, NextRowStartsClean) {
  SmtpScript first = SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say("250 fake.test");
  first.Hear("RSET").Say("250 ok").Hear("MAIL FROM:<me@example.com>").Say("250 ok");
  first.Hear("RCPT TO:<you@example.org>").Say("250 ok").Hear("DATA").Say("354 go");
  // SayRaw sends afterData exactly as given, without the line-ending conversion Say may apply.
  // This is how a line cut off mid-way or one ending in CR only can reach the client.
  first.HearMessage(MessageText()).SayRaw(GetParam().afterData).Close();
  Play({first, Deliver(SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say("250 fake.test"))});
  mail::TMessage message;
  FillMessage(message);
  for (int row = 0; row < 2; ++row) {
    client.DisconnectFromServer(true);  // the campaign's pattern
    client.ConnectToServer();
    // Only ReplyThenClosing sees a complete "250 queued" before the close, so its send succeeds.
    // The 421 after it is left unread.
    if (row == 0 && GetParam().sendFails) {
      EXPECT_THROW(client.SendMail(message), smtp::EConnClosedGracefully);
    } else {
      client.SendMail(message);
    }
  }
  // The first connection's stream ends with the message. The disconnect at the start of row 1 must
  // not write QUIT to a server that has already closed.
  EXPECT_EQ(peer->Written(0), "EHLO client.test\r\n" + Transaction()) << "no QUIT into the leftovers";
  EXPECT_TRUE(peer->Played(1));
}

INSTANTIATE_TEST_SUITE_P(Cases, Leftovers,
                         testing::Values(LeftoverCase{"ReplyThenClosing", "250 queued\r\n421 closing\r\n", false},
                                         LeftoverCase{"CloseInTheMiddleOfALine", "250 que", true},
                                         LeftoverCase{"CarriageReturnsOnly", "250 queued\r421 closing\r", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- NUL bytes in addresses

struct NulCase {
  const char* name;
  std::string from;
  std::string fromName;
  std::string to;
  bool pipelining;
  friend void PrintTo(const NulCase& c, std::ostream* os) { *os << c.name; }
};

class NulInAddress : public TranscriptFixture, public testing::WithParamInterface<NulCase> {};

TEST_P(NulInAddress, IsRefusedBeforeAnyTransactionLine) {
  const NulCase& c = GetParam();
  Play({SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say(c.pipelining ? "250-fake\n250 PIPELINING" : "250 fake")});
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  message.From().SetAddress(c.from);
  message.From().SetName(c.fromName);
  message.Recipients().Clear();
  message.Recipients().Add().SetAddress(c.to);
  // The NUL is found before anything is written. This holds even when PIPELINING would batch the
  // envelope, and even when the NUL is only in the sender's display name.
  EXPECT_THROW(client.SendMail(message), smtp::ENulInCommand);
  EXPECT_EQ(peer->Written(0), CrLf({"EHLO client.test"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NulInAddress,
    testing::Values(NulCase{"Recipient", "me@example.com", "Me", std::string("a\0b@x.test", 10), false},
                    NulCase{"RecipientPipelined", "me@example.com", "Me", std::string("a\0b@x.test", 10), true},
                    NulCase{"Sender", std::string("me\0@example.com", 15), "Me", "you@example.org", false},
                    NulCase{"SenderName", "me@example.com", std::string("M\0e", 3), "you@example.org", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a reply bounded as a whole

struct BoundCase {
  const char* name;
  int lines;
  std::size_t lineLength;
  bool fails;
  // True only where the client is expected to send QUIT after the failure. The script then has to
  // answer it.
  bool quits;  // the reply read whole: no leftovers for QUIT to take as its answer
  friend void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }
};

class ReplyBound : public TranscriptFixture, public testing::WithParamInterface<BoundCase> {};

TEST_P(ReplyBound, LimitsTheLinesAndBytesOfOneReply) {
  const BoundCase& c = GetParam();
  std::string reply;
  // Builds lines - 1 continuation lines of "250-" plus lineLength x's, then one final "250 end".
  // For 1000 lines of 10 that makes 999 lines of 16 bytes each, plus 9 bytes.
  for (int i = 1; i < c.lines; ++i) reply += "250-" + std::string(c.lineLength, 'x') + "\r\n";
  reply += "250 end\r\n";
  SmtpScript script = SmtpScript().Say(kGreeting).Hear("EHLO client.test").SayRaw(reply);
  if (c.quits) script.Hear("QUIT").Say("221 bye");
  Play({script});
  if (c.fails) {
    EXPECT_THROW(client.ConnectToServer(), smtp::EReadLnMaxLineLengthExceeded);
  } else {
    client.ConnectToServer();
    // The test expects one fewer capability than reply lines. For the 1000-line case that is 999.
    EXPECT_EQ(client.Capabilities().size(), static_cast<std::size_t>(c.lines - 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyBound,
                         testing::Values(BoundCase{"ThousandLinesPass", 1000, 10, false, false},
                                         BoundCase{"OneLineMoreFails", 1001, 10, true, true},
                                         BoundCase{"LongLinesUnderAMegabytePass", 60, 16000, false, false},
                                         BoundCase{"LongLinesOverAMegabyteFail", 70, 16000, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscriptFixture, TricklingServerCannotStretchAReplyPastTheReadLimit) {
  // Each pause is well within the limit; together they are not.
  SmtpScript script = SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say("250 fake").Hear("RSET");
  // Four pauses of 100 ms add up to 400 ms, while each one stays well under the 250 ms limit set
  // below. The client must time the reply as a whole, not the gap between lines.
  for (int i = 0; i < 4; ++i) script.Say("250-line").Stall(100ms);
  Play({script.Say("250 end")});
  client.SetReadTimeout(250);
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  EXPECT_THROW(client.SendMail(message), smtp::EReadTimeout);
}

// A server silent past the read limit: QUIT would cost another limit and
// its answer could not be told from the one still owed.
struct SilenceCase {
  const char* name;
  SmtpScript script;
  // True when the silence falls before the greeting, so ConnectToServer is what times out.
  // Otherwise the silence comes after RSET, inside SendMail.
  bool inGreeting;
  friend void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }
};

class ServerSilentPastTheLimit : public TranscriptFixture, public testing::WithParamInterface<SilenceCase> {};

TEST_P(ServerSilentPastTheLimit, IsLeftWithoutQuit) {
  Play({GetParam().script});
  client.SetReadTimeout(200);
  mail::TMessage message;
  FillMessage(message);
  if (GetParam().inGreeting) {
    EXPECT_THROW(client.ConnectToServer(), smtp::EReadTimeout);
  } else {
    client.ConnectToServer();
    EXPECT_THROW(client.SendMail(message), smtp::EReadTimeout);
    // After the timeout in SendMail, this disconnect must close the socket without writing QUIT.
    // ClosedByClient and the missing "QUIT" below check both effects.
    client.DisconnectFromServer(true);  // the next row's
  }
  EXPECT_FALSE(client.IsConnected());
  EXPECT_TRUE(peer->ClosedByClient(0));
  EXPECT_EQ(peer->Written(0).find("QUIT"), std::string::npos) << peer->Written(0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerSilentPastTheLimit,
    testing::Values(SilenceCase{"NoGreeting", SmtpScript().Stall(10s), true},
                    SilenceCase{"NoReplyToRset",
                                SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say("250 fake").Hear("RSET").Stall(10s),
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that takes its time to greet is asked whether it waits for TLS
// (the scripted peer says no), and its greeting is read all the same.
class SlowGreeting : public TranscriptFixture, public testing::WithParamInterface<SmtpScript> {};

TEST_P(SlowGreeting, IsStillAGreeting) {
  Play({SmtpScript(GetParam()).Hear("EHLO client.test").Say("250 fake")});
  // The limit of 10000 ms is well above the 2500 ms stall. A timeout therefore cannot explain a
  // failure; only misreading the late or split greeting can.
  client.SetReadTimeout(10000);
  client.ConnectToServer();
  EXPECT_EQ(client.LastReply().CodeValue(), 250);
  EXPECT_TRUE(peer->Played(0));
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowGreeting,
                         testing::Values(SmtpScript().Stall(2500ms).Say("220-fake.test\n220 ESMTP"),
                                         SmtpScript().Say("220-fake.test").Stall(2500ms).Say("220 ESMTP")),
                         [](const auto& info) { return std::string(info.index == 0 ? "Late" : "SplitAcrossTheWait"); });

TEST_F(TranscriptFixture, NulInAReplyIsKeptInTheErrorText) {
  Play({SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say("250 fake").Hear("RSET").Say("250 ok").Hear(
      "MAIL FROM:<me@example.com>").Say(std::string("550 5.1.0 bad\0tail", 18))});
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { client.SendMail(message); });
  // The error text keeps everything after the code and enhanced status: the NUL, the tail and the
  // CRLF, 10 bytes in all. It is not cut short at the NUL.
  EXPECT_EQ(e.Text(), std::string("bad\0tail\r\n", 10));
  EXPECT_EQ(e.ReplyCode(), 550);
}

// ---- MAIL FROM parameters

struct ParameterCase {
  const char* name;
  const char* capabilities;
  const char* subject;
  const char* body;
  // Only the first "%d" is replaced, by the byte length of the message as written. A text of 300
  // bytes would turn " SIZE=%d" into " SIZE=300".
  const char* parameters;  // "%d" stands for the message's size
  friend void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.name; }
};

class MailParameters : public TranscriptFixture, public testing::WithParamInterface<ParameterCase> {};

TEST_P(MailParameters, DeclareSizeAndEightBitBodiesWhereOffered) {
  const ParameterCase& c = GetParam();
  auto fill = [&c](mail::TMessage& message) {
    FillMessage(message);
    message.SetSubject(c.subject);
    message.SetBodyText(c.body);
  };
  mail::TMessage message;
  fill(message);
  // The size declared must be that of the text the peer then hears.
  mail::StringSink text;
  // The size is measured on a second message filled the same way, so measuring it cannot alter the
  // one that is sent.
  mail::TMessage twin;
  fill(twin);
  mail::WriteMessage(text, twin, false);
  std::string parameters = c.parameters;
  // The replacement covers exactly the two characters of "%d". Cases without it, such as the
  // BODY-only ones, keep their parameter string as given.
  if (const std::size_t at = parameters.find("%d"); at != std::string::npos) {
    parameters.replace(at, 2, std::to_string(text.Text().size()));
  }
  SmtpScript script = SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say(std::string("250-fake\n") + c.capabilities);
  script.Hear("RSET").Say("250 ok").Hear("MAIL FROM:<me@example.com>" + parameters).Say("250 ok");
  script.Hear("RCPT TO:<you@example.org>").Say("250 ok").Hear("DATA").Say("354 go").HearMessage(text.Text()).Say("250 q");
  Play({script});
  client.ConnectToServer();
  client.SendMail(message);
  EXPECT_TRUE(peer->Played(0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailParameters,
    testing::Values(ParameterCase{"SizeWithLimit", "250 SIZE 1000000", "Hello", "plain", " SIZE=%d"},
                    ParameterCase{"SizeWithoutLimit", "250 SIZE", "Hello", "plain", " SIZE=%d"},
                    ParameterCase{"EightBitBody", "250 8BITMIME", "Hello", "\xC4\xE3\xBA\xC3", " BODY=8BITMIME"},
                    ParameterCase{"SevenBitBodyStaysBare", "250 8BITMIME", "Hello", "plain", ""},
                    ParameterCase{"EightBitSubjectLeavesEncoded", "250 8BITMIME", "\xC4\xE3\xBA\xC3", "plain", ""},
                    ParameterCase{"Both", "250-8BITMIME\n250 SIZE 52428800", "Hello", "\xC4\xE3",
                                  " BODY=8BITMIME SIZE=%d"},
                    ParameterCase{"NeitherOffered", "250 PIPELINING2", "Hello", "\xC4\xE3", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscriptFixture, MessageOverTheServersSizeLimitFailsBeforeTheEnvelope) {
  // The server declares a 100-byte limit, below the size of the test message.
  Play({SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say("250-fake\n250 SIZE 100")});
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  try {
    client.SendMail(message);
    ADD_FAILURE() << "sent past the limit";
  } catch (const smtp::EMessageTooLarge& e) {
    EXPECT_EQ(e.Limit(), 100u);
    // The exception reports the server's limit and the exact byte size of the written text. The
    // check comes before RSET, so only the EHLO reached the peer.
    EXPECT_EQ(e.Size(), MessageText().size());
    EXPECT_EQ(std::string(e.what()),
              "邮件大小 " + std::to_string(MessageText().size()) + " 字节，超过服务器允许的 100 字节");
  }
  EXPECT_EQ(peer->Written(0), CrLf({"EHLO client.test"}));
}

TEST_F(TranscriptFixture, PlainSessionWithoutLoginSpeaksTheClassicDialogue) {
  Play({SmtpScript()
            .Say(kGreeting)
            .Hear("EHLO client.test")
            .Say("250-fake.test\n250 PIPELINING")
            .Hear({"RSET", "MAIL FROM:<me@example.com>", "RCPT TO:<you@example.org>", "DATA"})
            .Say("250 ok\n250 ok\n250 ok\n354 go")
            .HearMessage(MessageText())
            .Say("250 queued")});
  mail::TMessage message;
  FillMessage(message);
  client.ConnectToServer();
  client.SendMail(message);
  EXPECT_EQ(peer->Written(0), CrLf({"EHLO client.test", "RSET", "MAIL FROM:<me@example.com>",
                                    "RCPT TO:<you@example.org>", "DATA"}) +
                                  MessageText() + CrLf({"."}));
  EXPECT_TRUE(peer->Played(0));
}

}  // namespace
}  // namespace smtptest
