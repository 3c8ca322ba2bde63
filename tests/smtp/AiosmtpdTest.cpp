// Against a real SMTP server: Debian's aiosmtpd with AUTH LOGIN, no TLS,
// started here on a free loopback port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SmtpFixture.h"

namespace smtptest {
namespace {

constexpr const char* kUser = "campaign@example.com";
constexpr const char* kPassword = "s3cret pass";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The server process: its stdin is a pipe whose closing ends it.
class AiosmtpdServer {
 public:
  AiosmtpdServer() {
    char pattern[] = "/tmp/smtp-aiosmtpd-XXXXXX";
    folder_ = mkdtemp(pattern);
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      const std::string script = std::string(BULKMAIL_TEST_SUPPORT_DIR) + "/aiosmtpd_server.py";
      execl("/usr/bin/python3", "python3", script.c_str(), folder_.c_str(), kUser, kPassword, nullptr);
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    stdin_ = toChild[1];
    port_ = ReadPort(fromChild[0]);
    close(fromChild[0]);
  }

  ~AiosmtpdServer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  int Port() const { return port_; }
  std::filesystem::path Saved(int number, const char* extension) const {
    return std::filesystem::path(folder_) / (std::to_string(number) + extension);
  }

 private:
  static int ReadPort(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return std::atoi(line.c_str());
  }

  std::string folder_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

class Aiosmtpd : public SmtpFixture {
 protected:
  void SetUp() override {
    ASSERT_GT(server_.Port(), 0) << "aiosmtpd did not start";
    client.SetHost("127.0.0.1");
    client.SetPort(server_.Port());
    client.SetUsername(kUser);
  }
  AiosmtpdServer server_;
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

  const std::string expected =
      CrLf({"From: \"Sender\" <me@example.com>", "Subject: Hello", "To: \"Friend\" <friend@example.org>",
            "Content-Type: text/plain", "Date: Tue, 15 Dec 2026 11:22:33 +0800", "", ".starts with a dot", "..two dots",
            "\xD6\xD0\xCE\xC4 body", std::string(900, 'x'), ".", "last", ""});
  EXPECT_EQ(ReadFile(server_.Saved(1, ".eml")), expected);
  EXPECT_EQ(ReadFile(server_.Saved(1, ".env")), "MAIL FROM:<me@example.com>\nRCPT TO:<friend@example.org>\n");
}

TEST_F(Aiosmtpd, WrongPasswordFailsWithTheServersReply) {
  mail::TMessage message;
  FillMessage(message);
  client.SetPassword("not the password");
  client.ConnectToServer();
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { client.SendMail(message); });
  EXPECT_EQ(e.ReplyCode(), 535);
  EXPECT_STREQ(e.what(), "Authentication credentials invalid\r\n");
  EXPECT_EQ(e.EnhancedCode().ReplyAsStr(), "5.7.8");
  EXPECT_FALSE(client.LoggedIn());
  EXPECT_TRUE(client.IsConnected());
  client.DisconnectFromServer(true);  // the server accepts the QUIT
  EXPECT_FALSE(std::filesystem::exists(server_.Saved(1, ".eml")));
}

}  // namespace
}  // namespace smtptest
