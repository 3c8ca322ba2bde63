#pragma once
#include <cstdint>
#include <string>

namespace mailbox {

// Where each checked folder stopped: its UIDVALIDITY and the highest UID
// read. Kept in a private INI file of the data folder, one section per
// account and folder, so a later check reads only what is new.
class MailboxState {
 public:
  struct Mark {
    std::uint32_t uidValidity = 0;
    std::uint32_t lastUid = 0;
  };

  explicit MailboxState(std::string path);
  // The file in the program's configuration folder.
  static std::string DefaultPath();

  // Nothing read yet: zeros.
  Mark Read(const std::string& account, const std::string& folder) const;
  // Throws std::runtime_error (Chinese) when the file cannot be written.
  void Write(const std::string& account, const std::string& folder, const Mark& mark) const;

 private:
  std::string path_;
};

}  // namespace mailbox
