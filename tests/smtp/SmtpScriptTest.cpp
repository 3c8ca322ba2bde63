// The scripted peers themselves: a peer that heard loosely would let a
// client's wrong line pass every test written against it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeSmtpServer.h"
#include "ScriptedTransport.h"
#include "SmtpScript.h"
#include "smtp/Smtp.h"

namespace smtptest {
namespace {

using support::ScriptPlayer;
using support::SmtpScript;

struct HearingCase {
  // Used both as the generated test name and by PrintTo.
  const char* name;
  SmtpScript script;
  // The bytes a client would write. The test feeds them to the player one byte at a time.
  std::string written;
  bool closes;           // the client closes after writing
  const char* mismatch;  // part of the one mismatch expected, or nullptr
  // Prints only the name, so a failure report does not dump the whole script.
  friend void PrintTo(const HearingCase& c, std::ostream* os) { *os << c.name; }
};

class Hearing : public testing::TestWithParam<HearingCase> {};

TEST_P(Hearing, ComparesEveryByteOfEveryLine) {
  const HearingCase& c = GetParam();
  // Each case builds its own player, so mismatches never carry over between cases.
  ScriptPlayer player(c.script, 0);
  // The peer's replies go out as soon as it comes to them.
  auto reply = [&player] {
    // Performs Say steps until a step of another kind is reached or the script ends. This stands
    // in for the server writing its replies. A Hear step is left in place to wait for input.
    while (const SmtpScript::Step* step = player.Next()) {
      if (step->kind != SmtpScript::Step::Kind::Say) break;
      player.Performed();
    }
  };
  // Replies before any input arrives, so a script that opens with a Say, such as "220 hi", gets
  // past it before the first byte.
  reply();
  // Byte by byte: where the writes split must not matter.
  for (const char byte : c.written) {
    player.Receive(std::string_view(&byte, 1));
    reply();
  }
  // The close is reported only after all bytes, so the player can flag a half-written line or a
  // Hear step that was never reached.
  if (c.closes) player.ClientClosed();
  if (c.mismatch == nullptr) {
    // gtest evaluates the streamed message only when the check fails, that is when the list is not
    // empty. front() is therefore never called on an empty vector.
    EXPECT_TRUE(player.Mismatches().empty()) << player.Mismatches().front();
  } else {
    // Exactly one mismatch is required. A player that reported the same fault twice, or added a
    // follow-on fault, fails here.
    ASSERT_EQ(player.Mismatches().size(), 1u) << testing::PrintToString(player.Mismatches());
    // Matching on a substring pins the wording of the report without fixing the whole message.
    EXPECT_NE(player.Mismatches().front().find(c.mismatch), std::string::npos) << player.Mismatches().front();
  }
}

// The length is given explicitly because the bytes contain a zero byte. Built from a bare const
// char*, the string would stop there and lose the rest.
const std::string kTlsHello("\x16\x03\x01\x00\x05hello", 10);

// The mismatch texts pin the report's layout. "got" is padded to the width of "expected", and
// lines are quoted with CR and LF escaped. Case and trailing blanks count, and a group of Hear
// lines may arrive in one write.
INSTANTIATE_TEST_SUITE_P(
    Cases, Hearing,
    testing::Values(
        HearingCase{"ExactLine", SmtpScript().Hear("EHLO a"), "EHLO a\r\n", false, nullptr},
        HearingCase{"BareLineFeed", SmtpScript().Hear("EHLO a"), "EHLO a\n", false, R"(got      "EHLO a\n")"},
        HearingCase{"TrailingBlank", SmtpScript().Hear("EHLO a"), "EHLO a \r\n", false, R"(expected "EHLO a\r\n")"},
        HearingCase{"OtherCase", SmtpScript().Hear("EHLO a"), "ehlo a\r\n", false, R"("ehlo a\r\n")"},
        HearingCase{"GroupInOneWrite", SmtpScript().Hear({"RSET", "DATA"}).Say("250 ok"), "RSET\r\nDATA\r\n", false,
                    nullptr},
        HearingCase{"LineAfterTheEnd", SmtpScript().Hear("QUIT"), "QUIT\r\nNOOP\r\n", false, R"(sent "NOOP\r\n")"},
        HearingCase{"ClosedBeforeTheLine", SmtpScript().Say("220 hi").Hear("QUIT"), "", true, R"(expects "QUIT\r\n")"},
        HearingCase{"ClosedInALine", SmtpScript().Hear("QUIT"), "QUIT\r\nNO", true, R"(middle of a line: "NO")"},
        HearingCase{"SecretLine", SmtpScript().HearSecret(), "c2VjcmV0\r\n", false, nullptr},
        HearingCase{"SecretOfTwoLines", SmtpScript().HearSecret(), "c2Vj\rcmV0\r\n", false, "login data"},
        HearingCase{"ExactMessage", SmtpScript().HearMessage("a\r\n..b\r\n"), "a\r\n..b\r\n.\r\n", false, nullptr},
        HearingCase{"OtherMessage", SmtpScript().HearMessage("a\r\n.b\r\n"), "a\r\n..b\r\n.\r\n", false,
                    R"(got      "a\r\n..b\r\n.\r\n")"},
        HearingCase{"AnyMessage", SmtpScript().HearAnyMessage(), "x\r\n\r\ny\r\n.\r\n", false, nullptr},
        HearingCase{"AnyMessageWithABareLineFeed", SmtpScript().HearAnyMessage(), "x\ny\r\n.\r\n", false,
                    R"(without CR LF: "x\n")"},
        HearingCase{"TlsHello", SmtpScript().HearTlsHello(), kTlsHello, true, nullptr},
        HearingCase{"CommandInsteadOfTlsHello", SmtpScript().HearTlsHello(), "EHLO a\r\n", false, "no TLS handshake"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both drivers play one script and report a wrong line with both lines.
enum class Driver { kInProcess, kSocket };

class WrongLine : public testing::TestWithParam<Driver> {};

TEST_P(WrongLine, IsReportedByEitherDriverWithBothLines) {
  // The script expects EHLO expected.test, while the client below is named other.test.
  const SmtpScript script = SmtpScript().Say("220 fake").Hear("EHLO expected.test").Say("250 fake");
  smtp::TSMTP client;
  // A HELO name that differs from the script's makes the EHLO line wrong on purpose.
  client.SetHeloName("other.test");
  // A read limit bounds how long the client waits on the peer after the mismatch.
  client.SetReadTimeout(3000);
  std::vector<std::string> mismatches;
  if (GetParam() == Driver::kInProcess) {
    // The in-process peer is handed to the client through a transport factory. The host name set
    // next is only what the client is given.
    auto peer = std::make_shared<support::ScriptedServer>(std::vector<SmtpScript>{script});
    client.SetHost("mail.example.test");
    client.SetTransportFactory(support::ScriptedServer::Factory(peer));
    client.ConnectToServer();
    // The script has no QUIT step, so the one mismatch asserted below has to be the EHLO line.
    client.DisconnectFromServer(false);
    mismatches = peer->Mismatches();
  } else {
    support::FakeSmtpServer server({script});
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.ConnectToServer();
    client.DisconnectFromServer(false);
    // Finish returns false because the client strayed from the script.
    EXPECT_FALSE(server.Finish());
    mismatches = server.Mismatches();
  }
  // Both drivers must report the same single mismatch, with the same expected and got lines.
  ASSERT_EQ(mismatches.size(), 1u) << testing::PrintToString(mismatches);
  EXPECT_NE(mismatches[0].find(R"(expected "EHLO expected.test\r\n")"), std::string::npos) << mismatches[0];
  EXPECT_NE(mismatches[0].find(R"(got      "EHLO other.test\r\n")"), std::string::npos) << mismatches[0];
}

INSTANTIATE_TEST_SUITE_P(Drivers, WrongLine, testing::Values(Driver::kInProcess, Driver::kSocket),
                         [](const auto& info) { return std::string(info.param == Driver::kSocket ? "Socket" : "InProcess"); });

}  // namespace
}  // namespace smtptest
