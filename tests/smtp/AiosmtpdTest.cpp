// Against a real SMTP server: Debian's aiosmtpd with AUTH LOGIN, no TLS,
// started here on a free loopback port.
#include <gtest/gtest.h>

#include <filesystem>

#include "AiosmtpdProcess.h"
#include "SmtpFixture.h"

namespace smtptest {
namespace {

// The same name serves as the server's accepted login and as the client's username.
constexpr const char* kUser = "campaign@example.com";
constexpr const char* kPassword = "s3cret pass";

using support::AiosmtpdProcess;

class Aiosmtpd : public SmtpFixture {
 protected:
  void SetUp() override {
    // A port of zero means the server process did not start; the failed ASSERT ends SetUp, and the
    // test body does not run.
    ASSERT_GT(server_.Port(), 0) << "aiosmtpd did not start";
    client.SetHost("127.0.0.1");
    client.SetPort(server_.Port());
    client.SetUsername(kUser);
  }
  // Each test gets its own server, built with the fixture before SetUp runs, so its port is known
  // there.
  AiosmtpdProcess server_{kUser, kPassword};
};

TEST_F(Aiosmtpd, MessageArrivesWhole) {
  mail::TMessage message;
  FillMessage(message, "Friend <friend@example.org>");
  // Bytes a Chinese body carries, a line that needs stuffing, a long line.
  message.SetBodyText(".starts with a dot\r\n..two dots\r\n\xD6\xD0\xCE\xC4 body\r\n" + std::string(900, 'x') +
                      "\r\n.\r\nlast");
  client.SetPassword(kPassword);
  client.ConnectToServer();
  client.SendMail(message);
  EXPECT_TRUE(client.LoggedIn());
  client.DisconnectFromServer(true);

  // The server must undo the dot stuffing: the lines starting with dots, the lone ".", the
  // 900-character line and the 8-bit bytes come back as written, with CRLF line ends.
  const std::string expected =
      CrLf({"From: \"Sender\" <me@example.com>", "Subject: Hello", "To: \"Friend\" <friend@example.org>",
            "Content-Type: text/plain", "Date: Tue, 15 Dec 2026 11:22:33 +0800", "", ".starts with a dot", "..two dots",
            "\xD6\xD0\xCE\xC4 body", std::string(900, 'x'), ".", "last", ""});
  EXPECT_EQ(AiosmtpdProcess::ReadFile(server_.Saved(1, ".eml")), expected);
  // The envelope file records the MAIL FROM and RCPT TO the server accepted.
  EXPECT_EQ(AiosmtpdProcess::ReadFile(server_.Saved(1, ".env")), "MAIL FROM:<me@example.com>\nRCPT TO:<friend@example.org>\n");
}

TEST_F(Aiosmtpd, WrongPasswordFailsWithTheServersReply) {
  mail::TMessage message;
  FillMessage(message);
  client.SetPassword("not the password");
  client.ConnectToServer();
  // The reply code, its text including the CRLF, and the enhanced code 5.7.8 all pass through
  // unchanged from the server.
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { client.SendMail(message); });
  EXPECT_EQ(e.ReplyCode(), 535);
  EXPECT_STREQ(e.what(), "Authentication credentials invalid\r\n");
  EXPECT_EQ(e.EnhancedCode().ReplyAsStr(), "5.7.8");
  EXPECT_FALSE(client.LoggedIn());
  EXPECT_TRUE(client.IsConnected());
  client.DisconnectFromServer(true);  // the server accepts the QUIT
  // With no file saved for message 1, nothing was accepted.
  EXPECT_FALSE(std::filesystem::exists(server_.Saved(1, ".eml")));
}

}  // namespace
}  // namespace smtptest
