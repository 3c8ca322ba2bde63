/*
 * Keeps a fixed table pairing known SMTP hosts with their providers' IMAP servers, and builds the
 * key that MailboxState files an account's marks under.
 */
#include "mailbox/ImapAccount.h"

#include "platform/AsciiText.h"

namespace mailbox {
namespace {

namespace ascii = platform::ascii;

struct PresetPair {
  const char* smtpHost;
  ImapPreset imap;
};

// A function-local static, so it is built once on first use, and C++ makes that first build
// thread-safe.
const std::vector<PresetPair>& PresetPairs() {
  static const std::vector<PresetPair> pairs = {
      {"smtp.qq.com", {"imap.qq.com", 993, ImapSecurity::kTls}},
      {"smtp.163.com", {"imap.163.com", 993, ImapSecurity::kTls}},
      {"smtp.126.com", {"imap.126.com", 993, ImapSecurity::kTls}},
      {"smtp.aliyun.com", {"imap.aliyun.com", 993, ImapSecurity::kTls}},
      {"smtp.exmail.qq.com", {"imap.exmail.qq.com", 993, ImapSecurity::kTls}},
      {"smtp.office365.com", {"outlook.office365.com", 993, ImapSecurity::kTls}},
      {"smtp.gmail.com", {"imap.gmail.com", 993, ImapSecurity::kTls}},
  };
  return pairs;
}

}  // namespace

std::string ImapAccount::Key() const { return login + "@" + host + ":" + std::to_string(port); }

std::optional<ImapPreset> ImapPresetForSmtpHost(std::string_view smtpHost) {
  for (const PresetPair& pair : PresetPairs())
    if (ascii::SameText(ascii::Trim(smtpHost), pair.smtpHost)) return pair.imap;
  return std::nullopt;
}

const std::vector<ImapPreset>& ImapPresets() {
  // Copies the presets once, in table order.
  static const std::vector<ImapPreset> presets = [] {
    std::vector<ImapPreset> all;
    for (const PresetPair& pair : PresetPairs()) all.push_back(pair.imap);
    return all;
  }();
  return presets;
}

}  // namespace mailbox
