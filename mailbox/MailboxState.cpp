/*
 * Stores each folder's mark in an INI file through platform::IniFile: Read and Write address the
 * section built from the account key and folder name, under the keys UidValidity and LastUid.
 * Write makes the folder and file private first and turns any failure into one std::runtime_error.
 */
#include "mailbox/MailboxState.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "platform/AppDataLocation.h"
#include "platform/FileReplacement.h"
#include "platform/IniFile.h"

namespace mailbox {
namespace {

// Text that does not start with digits reads as 0, so an edited value makes the check read the
// folder from the start.
std::uint32_t Number(const std::string& text) {
  std::uint32_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Brackets would end the section name early.
std::string SectionOf(const std::string& account, const std::string& folder) {
  // Account "a[1]" and folder "Inbox" give the section "a_1_/Inbox".
  std::string section = account + "/" + folder;
  for (char& c : section)
    if (c == '[' || c == ']' || c == '\n' || c == '\r') c = '_';
  return section;
}

}  // namespace

MailboxState::MailboxState(std::string path) : path_(std::move(path)) {}

std::string MailboxState::DefaultPath() { return platform::AppDataLocation::UserConfigFolder() + "/MailboxCheck.ini"; }

MailboxState::Mark MailboxState::Read(const std::string& account, const std::string& folder) const {
  const std::string section = SectionOf(account, folder);
  return {Number(platform::IniFile::ReadString(path_, section, "UidValidity", "0")),
          Number(platform::IniFile::ReadString(path_, section, "LastUid", "0"))};
}

void MailboxState::Write(const std::string& account, const std::string& folder, const Mark& mark) const {
  const std::string section = SectionOf(account, folder);
  try {
    // Which addresses bounced is nobody else's business: a private folder and file.
    const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
    // The folder is made only when the path has one; a bare file name is written in the working
    // folder.
    if (!parent.empty()) platform::MakePrivateFolder(parent.string());
    platform::CreatePrivateFile(path_);
    platform::IniFile::WriteString(path_, section, "UidValidity", std::to_string(mark.uidValidity));
    platform::IniFile::WriteString(path_, section, "LastUid", std::to_string(mark.lastUid));
  } catch (const std::exception& e) {
    // A failure of any step comes out with the same prefix, which Run shows to the user.
    throw std::runtime_error(std::string("无法保存邮箱收取进度：") + e.what());
  }
}

}  // namespace mailbox
