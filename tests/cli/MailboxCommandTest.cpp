// bulkmail-send --check-mailbox as a user runs it: its own process, the
// account from Setup.ini, against a private Dovecot whose certificate the
// system does not trust: the user reads why nothing was read, until the
// certificate is trusted in Setup.ini as an SMTP server's is; then the
// bounces land in the suppression list.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "DovecotInstance.h"
#include "RunProgram.h"
#include "campaign/SuppressionList.h"
#include "campaign/UnsubscribeToken.h"
#include "platform/FileReplacement.h"
#include "platform/IniFile.h"

namespace {

class CheckMailboxCommand : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bulkmail-cli-mailbox-XXXXXX";
    folder_ = mkdtemp(pattern);
    setenv("BULKMAIL_CONFIG_DIR", (folder_ + "/config").c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Setup(const std::vector<std::pair<const char*, std::string>>& keys) {
    const std::string path = folder_ + "/Setup.ini";
    for (const auto& [key, value] : keys) platform::IniFile::WriteString(path, "SETUP", key, value);
    return path;
  }

  // Trusts the certificate in the file at the IMAP server, as the window
  // writes a certificate the user trusted.
  static void Trust(const std::string& settings, int port, const std::string& certificate) {
    const support::ProgramResult printed = support::RunProgram(
        {"/usr/bin/openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", std::string(BULKMAIL_TEST_CERTS_DIR) + "/" + certificate});
    ASSERT_EQ(printed.exitCode, 0);
    const std::size_t equals = printed.output.find('=');
    ASSERT_NE(equals, std::string::npos) << printed.output;
    platform::IniFile::WriteString(settings, "CERTIFICATES", "localhost:" + std::to_string(port),
                                   printed.output.substr(equals + 1, printed.output.find('\n') - equals - 1));
  }

  // Exit status, and what it printed on both streams.
  support::ProgramResult Run(const std::string& settings) {
    return support::RunProgram({"/bin/sh", "-c", std::string("'") + BULKMAIL_SEND + "' --check-mailbox --settings '" + settings + "' 2>&1"});
  }

  std::string folder_;
};

TEST_F(CheckMailboxCommand, UntrustedServerEndsWithTheSummaryAndTheReason) {
  support::DovecotInstance server(BULKMAIL_TEST_CERTS_DIR);
  if (!server.Problem().empty()) GTEST_SKIP() << server.Problem();
  const std::string settings = Setup({{"SMTP", "smtp.example.com"},
                                      {"USRNME", support::DovecotInstance::kLogin},
                                      {"USRPWD", support::DovecotInstance::kPassword},
                                      {"IMAPSERVER", "localhost:" + std::to_string(server.ImapsPort())}});
  // Nothing trusted there, then another certificate than the server's.
  for (const bool pinned : {false, true}) {
    if (pinned) Trust(settings, server.ImapsPort(), "untrusted.pem");
    const support::ProgramResult result = Run(settings);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("新增硬退信 0，退订 0，软退信 0，无法识别 0"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("证书无法验证"), std::string::npos) << result.output;
  }
}

TEST_F(CheckMailboxCommand, TrustedCertificateLetsBouncesIntoTheSuppressionList) {
  support::DovecotInstance server(BULKMAIL_TEST_CERTS_DIR);
  if (!server.Problem().empty()) GTEST_SKIP() << server.Problem();
  // The list and the unsubscribe key live in the data folder both
  // processes are given, through Qt SQL.
  static int argc = 1;
  static char name[] = "cli_mailbox_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  {
    campaign::SuppressionList list(campaign::SuppressionList::DefaultPath());
    list.RecordSent({"nobody@example.org", "first@example.org", "second@example.org", "late@example.net",
                     "reader@example.com"},
                    "spring");
  }
  const std::string fixtures = MAILBOX_FIXTURES_DIR;
  for (const char* fixture : {"postfix-unknown-user.eml", "postfix-two-unknown-users.eml", "postfix-delayed.eml",
                              "out-of-office.eml", "malformed-mime.eml"})
    server.Deliver(platform::ReadWholeFile(fixtures + "/" + fixture));
  server.Deliver("From: reader@example.com\r\nTo: sender@example.org\r\nSubject: Re: unsubscribe " +
                 campaign::UnsubscribeToken("reader@example.com") + "\r\n\r\nplease stop\r\n");

  const std::string settings = Setup({{"SMTP", "smtp.example.com"},
                                      {"USRNME", support::DovecotInstance::kLogin},
                                      {"USRPWD", support::DovecotInstance::kPassword},
                                      {"IMAPSERVER", "localhost:" + std::to_string(server.ImapsPort())}});
  Trust(settings, server.ImapsPort(), "localhost.pem");
  const support::ProgramResult first = Run(settings);
  EXPECT_EQ(first.exitCode, 0) << first.output;
  EXPECT_NE(first.output.find("新增硬退信 3，退订 1，软退信 1，无法识别 1"), std::string::npos) << first.output;

  std::map<std::string, campaign::SuppressionKind> listed;
  {
    campaign::SuppressionList list(campaign::SuppressionList::DefaultPath());
    for (const campaign::SuppressionEntry& entry : list.Search({})) listed[entry.address] = entry.kind;
  }
  const std::map<std::string, campaign::SuppressionKind> expected = {
      {"first@example.org", campaign::SuppressionKind::HardBounce},
      {"nobody@example.org", campaign::SuppressionKind::HardBounce},
      {"reader@example.com", campaign::SuppressionKind::Unsubscribed},
      {"second@example.org", campaign::SuppressionKind::HardBounce},
  };
  EXPECT_EQ(listed, expected);  // one soft bounce suppresses nobody

  // The next check starts where this one ended.
  const support::ProgramResult second = Run(settings);
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find("新增硬退信 0，退订 0，软退信 0，无法识别 0"), std::string::npos) << second.output;
}

TEST_F(CheckMailboxCommand, SettingsThatNameNoMailboxCannotStart) {
  const struct {
    std::vector<std::pair<const char*, std::string>> keys;
    const char* words;
  } cases[] = {
      {{{"SMTP", "mail.example.com"}}, "没有IMAP服务器"},
      {{{"SMTP", "smtp.qq.com"}, {"IMAPSECURITY", "maybe"}}, "IMAPSECURITY=maybe 无效"},
      {{{"SMTP", "smtp.qq.com"}, {"IMAPSERVER", "imap.example.com:99999"}}, "IMAP服务器"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(folder_ + "/Setup.ini");
    const support::ProgramResult result = Run(Setup(c.keys));
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find(c.words), std::string::npos) << result.output;
  }
}

}  // namespace
