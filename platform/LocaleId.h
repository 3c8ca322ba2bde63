#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

// The language of the user's locale in the Windows locale-id form that the
// header-encoding choice reads: primary language and sub-language.
struct LocaleId {
  std::uint16_t primary = 0x09;  // English
  std::uint16_t sub = 0x01;

  static constexpr std::uint16_t kChinese = 0x04;
  static constexpr std::uint16_t kEnglish = 0x09;
  static constexpr std::uint16_t kJapanese = 0x11;
  static constexpr std::uint16_t kKorean = 0x12;
  static constexpr std::uint16_t kRussian = 0x19;
  static constexpr std::uint16_t kUkrainian = 0x22;
  static constexpr std::uint16_t kSubChineseSimplified = 0x02;  // PRC

  // The packed id: (sub << 10) | primary.
  std::uint16_t Packed() const { return static_cast<std::uint16_t>((sub << 10) | primary); }
  static LocaleId FromPacked(std::uint16_t id);
  bool operator==(const LocaleId&) const = default;
};

// "zh_CN.UTF-8", "ja_JP", "C", "" ... to a locale id. Unknown and C/POSIX
// locales read as English.
LocaleId LocaleIdFromName(std::string_view localeName);

// The first non-empty of LC_ALL, LC_MESSAGES and LANG.
LocaleId LocaleIdFromEnvironment();

// The language the program runs in: the locale's own when the program has
// a code page for it (Chinese, Japanese, Korean, Russian, Ukrainian), else
// Simplified Chinese. The program is made for Chinese users, and a machine
// left at C, POSIX or English must still store and send their Chinese text.
LocaleId ProgramLanguage(LocaleId localeLanguage);

}  // namespace platform
