// Any file as an INI file: keys read from it, then one written and read
// back as the value written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "platform/AsciiText.h"
#include "platform/IniFile.h"

using namespace std::string_view_literals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::string section(input.TakeField());
  const std::string key(input.TakeField());
  const std::string other(input.TakeField());
  const fuzz::ScratchFile file(input.Rest(), ".ini");
  using platform::IniFile;
  IniFile::ReadString(file.Path(), section, other, "\x01");
  IniFile::ReadString(file.Path(), section, key, "");
  // Names and values the file format can hold: one line, no "=" or "]" in a name.
  const auto plain = [](std::string_view text) {
    return !text.empty() && text.find_first_of("\r\n=[];\0"sv) == std::string_view::npos &&
           platform::ascii::Trim(text) == text;
  };
  if (!plain(section) || !plain(key) || platform::ascii::SameText(key, other)) return 0;
  const std::string value = "v=1 ;x";
  try {
    IniFile::WriteString(file.Path(), section, key, value);
  } catch (const platform::IniFileError&) {
    return 0;
  }
  fuzz::Require(IniFile::ReadString(file.Path(), section, key, "") == value);
  return 0;
}
