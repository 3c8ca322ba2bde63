// The SMTP session as the server sees it: every byte the client sends.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SmtpFixture.h"

namespace smtptest {
namespace {

using smtp::TReplyCodes;

// The replies to RSET, MAIL FROM, one RCPT TO and DATA, each only after
// its command: a client that runs ahead of the replies is caught here.
SmtpScript OneByOne(SmtpScript script) {
  // Every Hear is followed by its own Say, and the script stops at the 354 reply. The caller
  // appends the message step and its reply.
  return script.Hear("RSET").Say("250 ok").Hear("MAIL FROM:<me@example.com>").Say("250 ok")
      .Hear("RCPT TO:<you@example.org>").Say("250 ok").Hear("DATA").Say("354 go");
}

SmtpScript Hello(const char* ehloReply = "250 fake") { return SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say(ehloReply); }

// The previous recipient's connection, which the campaign closes first.
SmtpScript PreviousConnection() { return Hello(kEhloPlain).Hear("QUIT").Say("221 bye").Close(); }

// Plays one campaign row: open and close a connection, change the credentials, then connect again
// and send.
class CampaignRecipient : public SmtpFixture {
 protected:
  // The campaign's pattern for one recipient, the previous one's
  // connection still open.
  void SendLikeTheCampaign(mail::TMessage& message, const std::string& username = "user") {
    client.ConnectToServer();
    client.DisconnectFromServer(true);
    // The credentials change between the two connections, so only the second connection's login
    // uses them.
    client.SetUsername(username);
    client.SetPassword("secret");
    client.ConnectToServer();
    client.SendMail(message);
  }
};

TEST_F(CampaignRecipient, LogsInAndPipelinesTheEnvelope) {
  // The server answers the envelope only once all four lines are in: a
  // client waiting for each reply would time out here.
  Start({PreviousConnection(),
         Hello(kEhloAuthPipelining)
             .Hear("AUTH LOGIN")
             .Say("334 VXNlcm5hbWU6")
             .Hear("dXNlcg==")
             .Say("334 UGFzc3dvcmQ6")
             .Hear("c2VjcmV0")
             .Say("235 2.7.0 Authentication successful")
             .Hear({"RSET", "MAIL FROM:<me@example.com>", "RCPT TO:<you@example.org>", "DATA"})
             .Say("250 2.0.0 Ok\n250 2.1.0 Ok\n250 2.1.5 Ok\n354 End data with <CR><LF>.<CR><LF>")
             .HearMessage(MessageText())
             .Say("250 2.0.0 Ok: queued")});
  mail::TMessage message;
  FillMessage(message);
  // The campaign's steps are written out here instead of calling SendLikeTheCampaign, so the send
  // counter can be read between the second connect and SendMail.
  client.ConnectToServer();
  client.DisconnectFromServer(true);
  client.SetUsername("user");
  client.SetPassword("secret");
  client.ConnectToServer();
  // SendCalls counts transport writes. The difference below counts writes, not lines.
  const std::size_t sendsBefore = client.Transport().SendCalls();
  client.SendMail(message);

  // Three login lines, the envelope in one write, the message and "." in one.
  EXPECT_EQ(client.Transport().SendCalls() - sendsBefore, 5u);
  EXPECT_TRUE(client.LoggedIn());
  EXPECT_TRUE(client.IsConnected()) << "the connection stays open after a message";
  // The first line of the multi-line EHLO reply is dropped. "AUTH LOGIN PLAIN" is kept as one
  // entry, arguments included.
  EXPECT_EQ(client.Capabilities(), (std::vector<std::string>{"AUTH LOGIN PLAIN", "PIPELINING"}));
  const std::string second = Sent(1);
  // Received(0) holds the first connection's bytes, which have to end with the campaign's QUIT.
  EXPECT_EQ(server->Received(0), CrLf({"EHLO client.test", "QUIT"}));
  EXPECT_EQ(second, CrLf({"EHLO client.test", "AUTH LOGIN", "dXNlcg==", "c2VjcmV0", "RSET", "MAIL FROM:<me@example.com>",
                          "RCPT TO:<you@example.org>", "DATA"}) +
                        MessageText() + CrLf({"."}));
}

TEST_F(CampaignRecipient, FallsBackToHeloAndSendsOneCommandAtATime) {
  // Each reply is sent only after its command: nothing may run ahead.
  Start({PreviousConnection(), Hello("502 5.5.2 Error: command not recognized")
                                   .Hear("HELO client.test")
                                   .Say("250 fake.test")
                                   .Hear("RSET")
                                   .Say("250 2.0.0 Ok")
                                   .Hear("MAIL FROM:<me@example.com>")
                                   .Say("250 2.1.0 Ok")
                                   .Hear("RCPT TO:<you@example.org>")
                                   .Say("251 2.1.5 will forward")
                                   .Hear("DATA")
                                   .Say("354 go ahead")
                                   .HearMessage(MessageText())
                                   .Say("250 2.0.0 queued")});
  mail::TMessage message;
  FillMessage(message);
  // The empty user name turns the second connection's login off.
  SendLikeTheCampaign(message, "");  // a user name would need a login HELO cannot offer
  // The refused EHLO leaves no capabilities, and the earlier connection's list is not carried
  // over.
  EXPECT_TRUE(client.Capabilities().empty());
  EXPECT_TRUE(client.LoggedIn()) << "no login wanted, yet the connection counts as logged in";
  EXPECT_EQ(Sent(1), CrLf({"EHLO client.test", "HELO client.test", "RSET", "MAIL FROM:<me@example.com>",
                           "RCPT TO:<you@example.org>", "DATA"}) +
                         MessageText() + CrLf({"."}));
}

// ---- the transaction's variants

struct EhloCase {
  const char* name;
  const char* ehloReply;
  // The value given to SetPipeLine.
  bool pipeLine;
  // Whether the envelope is expected to arrive as one write.
  bool pipelined;
  friend void PrintTo(const EhloCase& c, std::ostream* os) { *os << c.name; }
};

class TransactionMode : public SmtpFixture, public testing::WithParamInterface<EhloCase> {};

TEST_P(TransactionMode, PipelinesOnlyWhenOfferedAndAllowed) {
  SmtpScript script = Hello(GetParam().ehloReply);
  // A pipelined script answers only after all four envelope lines are in. The OneByOne script
  // answers each line on its own, so either shape checks the client's pacing.
  if (GetParam().pipelined) {
    script.Hear({"RSET", "MAIL FROM:<me@example.com>", "RCPT TO:<you@example.org>", "DATA"})
        .Say("250 ok\n250 ok\n250 ok\n354 go");
  } else {
    script = OneByOne(script);
  }
  Start({script.HearMessage(MessageText()).Say("250 queued")});
  // Set after Start and before connecting, so the setting is in force for the whole session.
  client.SetPipeLine(GetParam().pipeLine);
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  const std::size_t sendsBefore = client.Transport().SendCalls();
  client.SendMail(message);
  // Two writes when pipelined: the envelope, then the message with its dot. Five otherwise: four
  // commands one by one, then the message.
  EXPECT_EQ(client.Transport().SendCalls() - sendsBefore, GetParam().pipelined ? 2u : 5u);
  // The bytes on the wire are the same either way. Only their grouping into writes differs.
  EXPECT_EQ(Sent(), CrLf({"EHLO client.test", "RSET", "MAIL FROM:<me@example.com>", "RCPT TO:<you@example.org>", "DATA"}) +
                        MessageText() + CrLf({"."}));
}

// PIPELINING counts only as a line of a multi-line reply after the first, only when it is the
// whole line, and in any letter case.
INSTANTIATE_TEST_SUITE_P(Cases, TransactionMode,
                         testing::Values(EhloCase{"Offered", "250-fake\n250 PIPELINING", true, true},
                                         EhloCase{"OfferedInLowerCase", "250-fake\n250 pipelining", true, true},
                                         EhloCase{"OfferedButSwitchedOff", "250-fake\n250 PIPELINING", false, false},
                                         EhloCase{"OneLineEhloOffersNothing", "250 fake PIPELINING", true, false},
                                         EhloCase{"OnlyAsAWholeLine", "250-fake\n250 PIPELINING 2", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The last message of a connection: QUIT rides behind its "." only where
// the server pipelines and the caller says no message follows; the close
// then reads the goodbye and writes nothing more. A refused message keeps
// the goodbye due all the same.
struct QuitCase {
  const char* name;
  const char* ehloReply;
  // The value given to SetQuitWithMessage.
  bool quitWithMessage;
  const char* messageReply;
  // Whether QUIT goes out in the same write as the final dot, so the close has nothing left to
  // write.
  bool quitRides;
  friend void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }
};

class QuitWithMessage : public SmtpFixture, public testing::WithParamInterface<QuitCase> {};

TEST_P(QuitWithMessage, LeavesWithTheDotOnlyWhenPipelinedAndLast) {
  const QuitCase& c = GetParam();
  // The expected mode is read from the reply text: "250 fake" has no PIPELINING, so that case uses
  // OneByOne.
  const bool pipelined = std::string_view(c.ehloReply).find("PIPELINING") != std::string_view::npos;
  SmtpScript script = Hello(c.ehloReply);
  if (pipelined) {
    script.Hear({"RSET", "MAIL FROM:<me@example.com>", "RCPT TO:<you@example.org>", "DATA"})
        .Say("250 ok\n250 ok\n250 ok\n354 go");
  } else {
    script = OneByOne(script);
  }
  // Every case's script ends with QUIT, a 221 and a close, whether the message was accepted or
  // refused.
  Start({script.HearMessage(MessageText()).Say(c.messageReply).Hear("QUIT").Say("221 bye").Close()});
  client.SetQuitWithMessage(c.quitWithMessage);
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  // A message reply counts as accepted only when its first three characters are 250. "554 5.7.1
  // rejected" therefore takes the throwing branch.
  const bool accepted = std::string_view(c.messageReply).substr(0, 3) == "250";
  if (accepted) {
    client.SendMail(message);
  } else {
    EXPECT_THROW(client.SendMail(message), smtp::EReplyRFCError);
  }
  const std::size_t sendsBeforeClose = client.Transport().SendCalls();
  client.DisconnectFromServer(true);
  // No write at close when QUIT already rode with the dot, and exactly one write for a QUIT of its
  // own.
  EXPECT_EQ(client.Transport().SendCalls() - sendsBeforeClose, c.quitRides ? 0u : 1u);
  // Even when QUIT went out early, the close still reads the 221, so no reply is left unread on
  // the connection.
  EXPECT_EQ(client.LastReply().CodeValue(), 221) << "the goodbye is read, not left behind";
  EXPECT_TRUE(server->Finish()) << "the server's script did not end, or the client strayed from it";
  const std::string sent = server->Received(0);
  // The last 9 bytes are ".\r\n" (3) and "QUIT\r\n" (6). The wire therefore ends the same way
  // whichever write carried the QUIT.
  EXPECT_EQ(sent.substr(sent.size() - 9), CrLf({".", "QUIT"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitWithMessage,
    testing::Values(QuitCase{"PipelinedAndLast", "250-fake\n250 PIPELINING", true, "250 queued", true},
                    QuitCase{"RefusedMessageStillSaysGoodbye", "250-fake\n250 PIPELINING", true,
                             "554 5.7.1 rejected", true},
                    QuitCase{"MoreMayFollow", "250-fake\n250 PIPELINING", false, "250 queued", false},
                    QuitCase{"NoPipelining", "250 fake", true, "250 queued", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The message text waits for what must be settled first (the journal's
// record that the row may be out) until the server has said it takes the
// text, and never leaves when that cannot be settled: the connection is
// dropped without the "." that would make the server keep an empty message.
TEST_F(SmtpFixture, MessageTextWaitsForItsTurnAndStaysHomeWhenHeldBack) {
  // Two rounds, each with its own Start: first the text is allowed, then it is held back.
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "allowed" : "held back");
    SmtpScript script = Hello("250-fake\n250 PIPELINING");
    script.Hear({"RSET", "MAIL FROM:<me@example.com>", "RCPT TO:<you@example.org>", "DATA"})
        .Say("250 ok\n250 ok\n250 ok\n354 go");
    // When the text is held back, the script ends at 354. Any byte sent after DATA would be a
    // mismatch.
    if (allowed) script.HearMessage(MessageText()).Say("250 queued");
    Start({script});
    client.ConnectToServer();
    std::string receivedWhenAsked;
    int replyWhenAsked = 0;
    client.OnMessageTextDue = [&] {
      // A snapshot of what the server had when the client asked. It is compared below with the
      // final bytes.
      receivedWhenAsked = server->Received(0);
      replyWhenAsked = client.LastReply().CodeValue();
      // The callback's return value decides whether the text is sent.
      return allowed;
    };
    mail::TMessage message;
    FillMessage(message);
    if (allowed) {
      client.SendMail(message);
    } else {
      // Held back, SendMail throws, and the connection is dropped instead of being left waiting in
      // the data phase.
      EXPECT_THROW(client.SendMail(message), smtp::EMessageTextHeldBack);
      EXPECT_FALSE(client.IsConnected());
    }
    // The client asks only after reading the 354, so the server has already agreed to take the
    // text.
    EXPECT_EQ(replyWhenAsked, 354);
    // 6 is the length of "DATA\r\n". The last line the server had when the client asked was DATA.
    EXPECT_EQ(receivedWhenAsked.substr(receivedWhenAsked.size() - 6), "DATA\r\n") << "asked before the text";
    const std::string sent = Sent();
    // When allowed, only the text and ".\r\n" (3 bytes) follow the snapshot. When held back, not
    // one byte follows it.
    EXPECT_EQ(sent.size() - receivedWhenAsked.size(), allowed ? MessageText().size() + 3 : 0u);
  }
}

TEST_F(SmtpFixture, EnvelopeIsToThenCcThenBccAndFromMayBeEmpty) {
  Start({Hello("250-fake\n250 PIPELINING")
             .Hear({"RSET", "MAIL FROM:<>", "RCPT TO:<to@example.org>", "RCPT TO:<cc@example.org>",
                    "RCPT TO:<bcc@example.org>", "DATA"})
             .Say("250 ok\n250 ok\n250 ok\n250 ok\n250 ok\n354 go")
             .HearAnyMessage()
             .Say("250 queued")});
  client.ConnectToServer();
  mail::TMessage message;
  message.FromList().Add();  // the main window's message: one empty From item
  // To, CC and Bcc are each set from address-list text. The RCPT lines below follow that order.
  message.Recipients().SetAddressListText("to@example.org");
  message.CCList().SetAddressListText("cc@example.org");
  // The display name is dropped, and only the bare address goes into RCPT TO.
  message.BccList().SetAddressListText("Hidden <bcc@example.org>");
  client.SendMail(message);
  const std::string sent = Sent();
  // 6 is the length of "DATA\r\n", so the compared prefix is the whole envelope up to and
  // including DATA.
  EXPECT_EQ(sent.substr(0, sent.find("DATA\r\n") + 6),
            CrLf({"EHLO client.test", "RSET", "MAIL FROM:<>", "RCPT TO:<to@example.org>", "RCPT TO:<cc@example.org>",
                  "RCPT TO:<bcc@example.org>", "DATA"}));
  // The search starts after DATA, so it covers only the message text, where the Bcc address must
  // not appear.
  EXPECT_EQ(sent.find("bcc@", sent.find("DATA\r\n")), std::string::npos) << "Bcc never reaches the header";
}

TEST_F(SmtpFixture, SecondMessageStartsWithRsetAndDoesNotLogInAgain) {
  SmtpScript script = Hello(kEhloAuthPipelining);
  script.Hear("AUTH LOGIN").Say("334 VXNlcm5hbWU6").Hear("dXNlcg==").Say("334 UGFzc3dvcmQ6").Hear("c2VjcmV0").Say("235 ok");
  // Two full transactions share the connection. The AUTH exchange appears only once, before the
  // first.
  for (int i = 0; i < 2; ++i) {
    script.Hear({"RSET", "MAIL FROM:<me@example.com>", "RCPT TO:<you@example.org>", "DATA"})
        .Say("250 ok\n250 ok\n250 ok\n354 go")
        .HearMessage(MessageText())
        .Say("250 queued");
  }
  Start({script});
  client.SetUsername("user");
  client.SetPassword("secret");
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  client.SendMail(message);
  client.SendMail(message);
  const std::string envelope =
      CrLf({"RSET", "MAIL FROM:<me@example.com>", "RCPT TO:<you@example.org>", "DATA"}) + MessageText() + CrLf({"."});
  // The second transaction starts straight with RSET and no new AUTH, because the login holds for
  // the whole connection.
  EXPECT_EQ(Sent(), CrLf({"EHLO client.test", "AUTH LOGIN", "dXNlcg==", "c2VjcmV0"}) + envelope + envelope);
}

TEST_F(SmtpFixture, MailAgentIsPutIntoTheMessageAndTakenOutAgain) {
  // The agent's header is checked below; the rest of the text is known elsewhere.
  SmtpScript script = Hello();
  // Two OneByOne transactions, each taking any message text. Only the X-Mailer header is checked
  // here.
  for (int i = 0; i < 2; ++i) script = OneByOne(script).HearAnyMessage().Say("250 q");
  Start({script});
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  // A left-over X-Mailer line, which the agent's header has to replace rather than join.
  message.ExtraHeaders().Add("X-Mailer: left over");
  client.SetMailAgent("Bulk Sender 2.0");
  client.SendMail(message);
  // After the send, the extra headers hold just the agent's line. The left-over line is gone, not
  // duplicated.
  EXPECT_EQ(message.ExtraHeaders().Lines(), std::vector<std::string>{"X-Mailer: Bulk Sender 2.0"});
  client.SetMailAgent("");
  client.SendMail(message);
  // An empty agent removes the header from the message, which is changed in place.
  EXPECT_EQ(message.ExtraHeaders().Count(), 0);
  const std::string sent = Sent();
  const std::size_t agent = sent.find("X-Mailer: Bulk Sender 2.0\r\n");
  ASSERT_NE(agent, std::string::npos);
  // Searching past the first match finds no second X-Mailer, so the second message went out
  // without one.
  EXPECT_EQ(sent.find("X-Mailer", agent + 1), std::string::npos);
}

// ---- refused and broken exchanges

TEST_F(SmtpFixture, RefusedGreetingSendsQuitClosesAndRaisesTheGreeting) {
  Start({SmtpScript().Say("554 5.3.2 No service for you").Hear("QUIT").Say("221 bye").Close()});
  // ReplyErrorOf returns the ESMTPReplyError the call throws.
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { client.ConnectToServer(); });
  // what() holds the reply text without the reply code and the enhanced code, and ends in CR LF.
  EXPECT_STREQ(e.what(), "No service for you\r\n");
  EXPECT_EQ(e.ReplyCode(), 554);
  EXPECT_EQ(e.EnhancedCode().ReplyAsStr(), "5.3.2");
  EXPECT_FALSE(client.IsConnected());
  // After a refused greeting, the only line sent is QUIT.
  EXPECT_EQ(Sent(), CrLf({"QUIT"}));
}

TEST_F(SmtpFixture, RefusedHeloAfterRefusedEhloFailsTheConnect) {
  // EHLO refused with 500 leads to HELO. HELO refused too fails the connect, and the client still
  // sends QUIT.
  Start({Hello("500 no").Hear("HELO client.test").Say("501 5.5.4 bad name").Hear("QUIT").Say("221 bye").Close()});
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { client.ConnectToServer(); });
  EXPECT_STREQ(e.what(), "bad name\r\n");
  EXPECT_EQ(e.ReplyCode(), 501);
  EXPECT_EQ(Sent(), CrLf({"EHLO client.test", "HELO client.test", "QUIT"}));
}

TEST_F(SmtpFixture, FailingQuitAfterARefusedGreetingIsTheFailureRaised) {
  Start({SmtpScript().Say("554 go away").Hear("QUIT").Say("500 what").Close()});
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { client.ConnectToServer(); });
  // The QUIT's 500 replaces the greeting's 554 as the error raised.
  EXPECT_EQ(e.ReplyCode(), 500);
  EXPECT_FALSE(client.IsConnected());
}

struct RefusalCase {
  const char* name;
  bool pipelined;
  const char* secondRcptReply;
  const char* mailReply;
  const char* dataReply;
  std::string expectedSent;  // after EHLO
  int expectedCode;
  const char* expectedText;
  smtp::SmtpStep expectedStep;  // what the refusal refused
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedEnvelope : public SmtpFixture, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedEnvelope, RaisesTheFirstRefusalAndLeavesTheConnectionOpen) {
  const RefusalCase& c = GetParam();
  SmtpScript script = Hello(c.pipelined ? "250-fake\n250 PIPELINING" : "250 fake");
  if (c.pipelined) {
    // The replies are joined in command order: RSET, MAIL, the first RCPT, the second RCPT and
    // DATA. Each case sets which of them refuse.
    script.Hear({"RSET", "MAIL FROM:<me@example.com>", "RCPT TO:<one@example.org>", "RCPT TO:<two@example.org>", "DATA"})
        .Say(std::string("250 reset\n") + c.mailReply + "\n250 first ok\n" + c.secondRcptReply + "\n" + c.dataReply);
    // A server that still accepts DATA after a refused recipient gets an empty message: the client
    // sends only the "." line, which the case's expectedSent shows.
    if (std::string(c.dataReply).starts_with("354")) script.HearMessage("").Say("250 empty message dropped");
  } else {
    script.Hear("RSET").Say("250 reset").Hear("MAIL FROM:<me@example.com>").Say(c.mailReply);
    script.Hear("RCPT TO:<one@example.org>").Say("250 first ok").Hear("RCPT TO:<two@example.org>").Say(c.secondRcptReply);
  }
  script.Hear("QUIT").Say("221 bye").Close();
  Start({script});
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message, "one@example.org, two@example.org");
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { client.SendMail(message); });
  EXPECT_EQ(e.ReplyCode(), c.expectedCode);
  EXPECT_STREQ(e.what(), c.expectedText);
  // Step names the command whose refusal was raised, which can be earlier than the last reply
  // read.
  EXPECT_EQ(client.Step(), c.expectedStep);
  // A refused envelope never leaves the message in doubt.
  EXPECT_FALSE(client.MessageAwaitsReply());
  EXPECT_TRUE(client.IsConnected());
  client.DisconnectFromServer(true);  // the campaign's next recipient
  EXPECT_EQ(Sent(), "EHLO client.test\r\n" + c.expectedSent + "QUIT\r\n");
}

const std::string kEnvelope =
    CrLf({"RSET", "MAIL FROM:<me@example.com>", "RCPT TO:<one@example.org>", "RCPT TO:<two@example.org>", "DATA"});

// Sequentially the second RCPT's refusal stops the send before DATA. Pipelined, the first refusal
// in reply order is raised: the sender's 550 comes before DATA's 503.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedEnvelope,
    testing::Values(
        RefusalCase{"SequentialSecondRecipient", false, "550 5.1.1 No such user", "250 ok", "",
                    CrLf({"RSET", "MAIL FROM:<me@example.com>", "RCPT TO:<one@example.org>", "RCPT TO:<two@example.org>"}),
                    550, "No such user\r\n", smtp::SmtpStep::Recipient},
        RefusalCase{"PipelinedSecondRecipientEndsTheEmptyData", true, "550 5.1.1 No such user", "250 ok", "354 go",
                    kEnvelope + ".\r\n", 550, "No such user\r\n", smtp::SmtpStep::Recipient},
        RefusalCase{"PipelinedSenderAndDataRefused", true, "250 ok", "550 5.7.1 Sender refused", "503 5.5.1 No valid recipients",
                    kEnvelope, 550, "Sender refused\r\n", smtp::SmtpStep::Sender},
        RefusalCase{"PipelinedOnlyDataRefused", true, "250 ok", "250 ok", "554 5.5.1 Error: no valid recipients",
                    kEnvelope, 554, "Error: no valid recipients\r\n", smtp::SmtpStep::Data}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmtpFixture, RefusedMessageTextRaisesWithTheServersReply) {
  Start({OneByOne(Hello()).HearMessage(MessageText()).Say("552-5.3.4 Message too big\n552 5.3.4 for this server")});
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { client.SendMail(message); });
  EXPECT_EQ(e.ReplyCode(), 552);
  EXPECT_STREQ(e.what(), "Message too big\r\nfor this server\r\n");
  EXPECT_EQ(e.EnhancedCode().ReplyAsStr(), "5.3.4");
  // Step is Message, because the refusal came after the final dot.
  EXPECT_EQ(client.Step(), smtp::SmtpStep::Message);
  EXPECT_FALSE(client.MessageAwaitsReply());
}

// Whether the server may have the message: only when the final "." went
// out and nothing answered it. A refusal or a loss before it is a plain
// failure, to be sent again.
struct AwaitingCase {
  const char* name;
  bool hearsData;     // the server reads the message up to its "."
  const char* reply;  // then answers this, or nothing
  bool silent;        // keeps the connection open past the read limit
  bool awaits;
  friend void PrintTo(const AwaitingCase& c, std::ostream* os) { *os << c.name; }
};

class MessageAwaitingReply : public SmtpFixture, public testing::WithParamInterface<AwaitingCase> {};

TEST_P(MessageAwaitingReply, IsSetOnlyAfterTheFinalDotWithoutAnAnswer) {
  const AwaitingCase& c = GetParam();
  // Without hearsData the script stops after the RSET reply, so the connection closes during the
  // envelope.
  SmtpScript script = c.hearsData ? OneByOne(Hello()) : Hello().Hear("RSET").Say("250 ok");
  if (c.hearsData) script.HearMessage(MessageText());
  if (c.reply != nullptr) script.Say(c.reply);
  // The 1500 ms stall outlasts the read limit of 500 set below, so the client gives up before the
  // close.
  if (c.silent) script.Stall(std::chrono::milliseconds(1500));
  // The second script refuses the greeting, so the reconnect below fails.
  Start({script.Close(), SmtpScript().Say("554 5.3.2 No service").Hear("QUIT").Say("221 bye").Close()});
  client.SetReadTimeout(500);
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  // Every case fails the send. Only MessageAwaitsReply tells the cases apart.
  EXPECT_THROW(client.SendMail(message), smtp::EMailException);
  EXPECT_EQ(client.MessageAwaitsReply(), c.awaits);
  // A new connection starts clean, also when it fails.
  client.DisconnectFromServer(false);
  EXPECT_THROW(client.ConnectToServer(), smtp::EMailException);
  EXPECT_FALSE(client.MessageAwaitsReply());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageAwaitingReply,
    testing::Values(AwaitingCase{"ClosedAfterTheDot", true, nullptr, false, true},
                    AwaitingCase{"SilentAfterTheDot", true, nullptr, true, true},
                    AwaitingCase{"RefusedAfterTheDot", true, "554 5.7.1 rejected", false, false},
                    AwaitingCase{"ClosedDuringTheEnvelope", false, nullptr, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmtpFixture, InvalidReplyCodeIsAMailException) {
  Start({SmtpScript().Say("22x fake ready").Hear("QUIT").Say("221 bye").Close()});
  try {
    client.ConnectToServer();
    FAIL() << "accepted 22x";
  } catch (const smtp::EReplyError&) {
    FAIL() << "not a reply error";
  } catch (const smtp::EMailException& e) {
    EXPECT_STREQ(e.what(), "Reply Code is not valid: 22x");
  }
  // Even with an invalid greeting code, the client sends QUIT before giving up.
  EXPECT_EQ(Sent(), CrLf({"QUIT"}));
}

TEST_F(SmtpFixture, ServerClosingMidTransactionIsNoticedAtTheNextRead) {
  // The server closes after hearing MAIL FROM, without replying to it.
  Start({Hello().Hear("RSET").Say("250 ok").Hear("MAIL FROM:<me@example.com>").Close()});
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  try {
    client.SendMail(message);
    FAIL() << "no failure";
  } catch (const smtp::EConnClosedGracefully& e) {
    EXPECT_STREQ(e.what(), "Connection Closed Gracefully.");
  }
  EXPECT_FALSE(client.IsConnected());
  client.DisconnectFromServer(true);  // nothing to say QUIT to
  EXPECT_EQ(Sent(), CrLf({"EHLO client.test", "RSET", "MAIL FROM:<me@example.com>"}));
}

TEST_F(SmtpFixture, DisconnectAfterTheServerLeftSendsNothingAndForgetsTheLogin) {
  Start({OneByOne(Hello()).HearMessage(MessageText()).Say("250 queued").Close()});
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  client.SendMail(message);
  ASSERT_TRUE(client.LoggedIn());
  // Finish being true means the script, including its close, has been fully played.
  ASSERT_TRUE(server->Finish());
  client.DisconnectFromServer(true);
  EXPECT_FALSE(client.LoggedIn());
  EXPECT_FALSE(client.IsConnected());
  // Once the server has left, the disconnect writes no QUIT, although true was passed.
  EXPECT_EQ(server->Received(0).find("QUIT"), std::string::npos);
}

TEST_F(SmtpFixture, ServerThatClosesWithAReplyUnreadLeavesTheNextRowClean) {
  // 250 for the message, then 421 and the close, all in one go: the 421 is
  // still unread when the next row begins.
  SmtpScript first = OneByOne(Hello()).HearMessage(MessageText());
  // SayRaw sends both replies in one write, so the 421 arrives together with the 250.
  Start({first.SayRaw("250 queued\r\n421 4.3.2 closing\r\n").Close(),
         OneByOne(Hello()).HearMessage(MessageText()).Say("250 queued")});
  mail::TMessage message;
  FillMessage(message);
  client.ConnectToServer();
  client.SendMail(message);
  // Waits at most 50 × 10 ms for the first script to finish, so the 421 and the close have surely
  // reached the client before it disconnects.
  for (int attempt = 0; attempt < 50 && !server->Played(0); ++attempt) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  client.DisconnectFromServer(true);
  client.ConnectToServer();
  client.SendMail(message);
  // No QUIT went to the first connection, which the server had already closed.
  EXPECT_EQ(server->Received(0).find("QUIT"), std::string::npos) << "a QUIT would read the 421 as its reply";
  // The second connection's session is complete and untouched by the first's unread 421.
  EXPECT_EQ(Sent(1), CrLf({"EHLO client.test", "RSET", "MAIL FROM:<me@example.com>", "RCPT TO:<you@example.org>",
                           "DATA"}) + MessageText() + CrLf({"."}));
}

TEST_F(SmtpFixture, QuitRefusedIsRaisedAfterTheClose) {
  Start({OneByOne(Hello()).HearMessage(MessageText()).Say("250 queued").Hear("QUIT").Say("500 5.5.2 what?")});
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  client.SendMail(message);
  // The refused QUIT is raised only once the connection is closed.
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { client.DisconnectFromServer(true); });
  EXPECT_EQ(e.ReplyCode(), 500);
  EXPECT_FALSE(client.IsConnected());
  EXPECT_TRUE(client.LoggedIn()) << "a failed disconnect leaves the login flag as it was";
  // The script ends without a close, and Finish still counts it as played.
  EXPECT_TRUE(server->Finish());
}

TEST_F(SmtpFixture, SendingWithoutAConnectionNamesWhichCase) {
  mail::TMessage message;
  FillMessage(message);
  try {
    client.SendMail(message);
    FAIL() << "sent without ever connecting";
  } catch (const smtp::ENotConnected& e) {
    // Never connected gives "Not connected.", while the closed connection below gives "Not
    // Connected". The text tells the two cases apart.
    EXPECT_STREQ(e.what(), "Not connected.");
  }
  // Reading a reply without a connection is refused in the same way, whatever codes are allowed.
  EXPECT_THROW(client.ReadReply(TReplyCodes{}), smtp::ENotConnected);

  Start({Hello().Hear("QUIT").Say("221 bye").Close()});
  client.ConnectToServer();
  client.DisconnectFromServer(true);
  try {
    client.SendMail(message);
    FAIL() << "sent on a closed connection";
  } catch (const smtp::ENotConnected& e) {
    EXPECT_STREQ(e.what(), "Not Connected");
  }
  EXPECT_TRUE(server->Finish());
}

TEST_F(SmtpFixture, ConnectingTwiceIsRefused) {
  Start({Hello()});
  client.ConnectToServer();
  try {
    client.ConnectToServer();
    FAIL() << "connected twice";
  } catch (const smtp::EAlreadyConnected& e) {
    EXPECT_STREQ(e.what(), "Already connected.");
  }
  EXPECT_EQ(Sent(), CrLf({"EHLO client.test"}));
}

TEST_F(SmtpFixture, UnreachableServerRaisesTheSocketErrorBeforeSendingAnything) {
  // No scripts: the server is started only to get a port that then falls silent.
  Start({});
  const int port = server->Port();
  ASSERT_TRUE(server->Finish());
  server.reset();  // nothing listens on the port any more
  client.SetPort(port);
  try {
    client.ConnectToServer();
    FAIL() << "connected to nothing";
  } catch (const smtp::ESocketError& e) {
    // rfind at position 0 checks that the message starts with the prefix.
    EXPECT_EQ(std::string(e.what()).rfind("Socket Error # ", 0), 0u);
  }
  EXPECT_FALSE(client.IsConnected());
}

// ---- an envelope address must not reach the wire as a line break

struct InjectionCase {
  const char* name;
  const char* from;
  const char* to;
  bool pipelined;
  friend void PrintTo(const InjectionCase& c, std::ostream* os) { *os << c.name; }
};

class LineBreakInAddress : public SmtpFixture, public testing::WithParamInterface<InjectionCase> {};

TEST_P(LineBreakInAddress, RefusesTheSendBeforeAnyTransactionLine) {
  Start({Hello(GetParam().pipelined ? "250-fake\n250 PIPELINING" : "250 fake")});
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  message.From().SetAddress(GetParam().from);
  mail::TEMailAddressList recipients;
  recipients.Add().SetAddress("ok@example.org");
  recipients.Add().SetAddress(GetParam().to);
  // SendTransaction takes its recipients separately from the message, so a bad address in either
  // list is reached.
  EXPECT_THROW(client.SendTransaction(message, recipients), smtp::ELineBreakInCommand);
  // The refusal leaves the connection usable.
  EXPECT_TRUE(client.IsConnected());
  // Nothing after EHLO, not even RSET. The check comes before the first transaction line, so a
  // pipelined envelope is never half written.
  EXPECT_EQ(Sent(), CrLf({"EHLO client.test"}));
}

// CR alone, LF alone and CR LF are each refused, in the sender and in a recipient, with and
// without pipelining.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineBreakInAddress,
    testing::Values(InjectionCase{"RecipientCrLf", "me@example.com", "x@example.org>\r\nRCPT TO:<evil@example.net", false},
                    InjectionCase{"RecipientLfPipelined", "me@example.com", "x@example.org\nDATA", true},
                    InjectionCase{"SenderCr", "me@example.com\rRSET", "x@example.org", false},
                    InjectionCase{"SenderCrLfPipelined", "me@example.com>\r\nMAIL FROM:<spoof@example.net", "x@example.org",
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmtpFixture, CommandsWithALineBreakAreRefusedToo) {
  Start({Hello()});
  client.ConnectToServer();
  // VRFY and EXPN arguments are checked too, and nothing is sent for either.
  EXPECT_THROW(client.VerifyAddress("a\r\nQUIT"), smtp::ELineBreakInCommand);
  EXPECT_THROW(client.ExpandList("list\n"), smtp::ELineBreakInCommand);
  EXPECT_EQ(Sent(), CrLf({"EHLO client.test"}));
}

TEST_F(SmtpFixture, VerifyGivesTheFirstLineAndExpandKeepsTheReply) {
  Start({Hello()
             .Hear("EXPN staff")
             .Say("250-First <first@example.org>\n250 Second <second@example.org>")
             .Hear("VRFY someone")
             .Say("252 2.1.5 cannot verify")});
  client.ConnectToServer();
  client.ExpandList("staff");
  // The reply lines are kept without their codes, in the order received.
  EXPECT_EQ(client.LastReply().Text(),
            (std::vector<std::string>{"First <first@example.org>", "Second <second@example.org>"}));
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { client.VerifyAddress("someone"); });
  // VerifyAddress raises on this 252, and the error carries its code.
  EXPECT_EQ(e.ReplyCode(), 252);
  EXPECT_EQ(Sent(), CrLf({"EHLO client.test", "EXPN staff", "VRFY someone"}));
}

}  // namespace
}  // namespace smtptest
