// bulkmail-send --check-mailbox as a user runs it: its own process, the
// account from Setup.ini, against a private Dovecot whose certificate the
// system does not trust, so the user reads why nothing was read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DovecotInstance.h"
#include "RunProgram.h"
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

  // Exit status, and what it printed on both streams.
  support::ProgramResult Run(const std::string& settings) {
    return support::RunProgram({"/bin/sh", "-c", std::string("'") + BULKMAIL_SEND + "' --check-mailbox --settings '" + settings + "' 2>&1"});
  }

  std::string folder_;
};

TEST_F(CheckMailboxCommand, UntrustedServerEndsWithTheSummaryAndTheReason) {
  support::DovecotInstance server(BULKMAIL_TEST_CERTS_DIR);
  if (!server.Problem().empty()) GTEST_SKIP() << server.Problem();
  const support::ProgramResult result =
      Run(Setup({{"SMTP", "smtp.example.com"},
                 {"USRNME", support::DovecotInstance::kLogin},
                 {"USRPWD", support::DovecotInstance::kPassword},
                 {"IMAPSERVER", "localhost:" + std::to_string(server.ImapsPort())}}));
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("新增硬退信 0，退订 0，软退信 0，无法识别 0"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("证书无法验证"), std::string::npos) << result.output;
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
