/*
 * Maps a POSIX locale name, or the first non-empty locale variable, to a Windows-style primary and
 * sub-language pair, then narrows that to a language the program has a code page for.
 */
#include "platform/LocaleId.h"

#include <cstdlib>
#include <string>

#include "platform/AsciiText.h"

namespace platform {

LocaleId LocaleId::FromPacked(std::uint16_t id) {
  if (id == 0) return LocaleId{};  // a zero id counts as English
  // Unpacks (sub << 10) | primary: the low 10 bits are the primary language, the next 6 the
  // sub-language; e.g. 0x0804 gives primary 0x04 and sub 0x02.
  return LocaleId{static_cast<std::uint16_t>(id & 0x3FF), static_cast<std::uint16_t>((id >> 10) & 0x3F)};
}

using ascii::LowerCase;

LocaleId LocaleIdFromName(std::string_view localeName) {
  // language[_territory][.codeset][@modifier]
  std::string_view base = localeName.substr(0, localeName.find_first_of(".@"));
  const auto underscore = base.find('_');
  const std::string language = LowerCase(base.substr(0, underscore));
  const std::string territory = underscore == std::string_view::npos ? std::string() : LowerCase(base.substr(underscore + 1));

  if (language == "zh") {
    // Singapore writes Simplified Chinese too, so it shares the PRC's code
    // page and header charset; every other territory is Traditional.
    const bool simplified = territory == "cn" || territory == "sg";
    return {LocaleId::kChinese, simplified ? LocaleId::kSubChineseSimplified : std::uint16_t{0x01}};
  }
  if (language == "ja") return {LocaleId::kJapanese, 0x01};
  if (language == "ko") return {LocaleId::kKorean, 0x01};
  if (language == "ru") return {LocaleId::kRussian, 0x01};
  if (language == "uk") return {LocaleId::kUkrainian, 0x01};
  return LocaleId{};
}

LocaleId LocaleIdFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable is skipped like an unset one, so an empty LC_ALL falls through to
    // LC_MESSAGES and then LANG.
    if (value != nullptr && *value != '\0') return LocaleIdFromName(value);
  }
  return LocaleId{};
}

LocaleId ProgramLanguage(LocaleId localeLanguage) {
  switch (localeLanguage.primary) {
    case LocaleId::kChinese:
    case LocaleId::kJapanese:
    case LocaleId::kKorean:
    case LocaleId::kRussian:
    case LocaleId::kUkrainian:
      return localeLanguage;
    default:
      return {LocaleId::kChinese, LocaleId::kSubChineseSimplified};
  }
}

}  // namespace platform
