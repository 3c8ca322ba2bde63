#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// A settings file could not be read for a rewrite, or could not be written.
// The message names the file and gives the system's reason.
class IniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Private-profile access to an INI file, on bytes: every call opens the file
// by path, reads or writes one key, and holds nothing open afterwards.
// Section and key names are compared without regard to ASCII case; lines
// the caller did not ask about (other sections, other keys, comments) are
// kept byte for byte. Values are trimmed of blanks and TABs on reading.
class IniFile {
 public:
  // The value of the key, or defaultValue when the file, the section or
  // the key is missing or the file cannot be read.
  static std::string ReadString(const std::string& path, std::string_view section, std::string_view key,
                                std::string_view defaultValue);

  // Sets the key's value, creating the file and the section when they are
  // missing. The new content goes to a temporary file beside the old one
  // and replaces it only once complete, so a failure never leaves a
  // truncated file. Throws IniFileError.
  static void WriteString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view value);
};

}  // namespace platform
