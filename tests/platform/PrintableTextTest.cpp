#include <gtest/gtest.h>

#include "platform/PrintableText.h"
#include "platform/System.h"

namespace platform {
namespace {

struct PrintableCase {
  const char* name;
  std::uint16_t language;
  std::string text;
  std::string printable;
};

// What a terminal, a log viewer or a spreadsheet would act on goes; every
// character of the code page stays whole, also when its bytes look like a
// control in another encoding.
TEST(PrintableText, RemovesControlsAndKeepsEveryCharacter) {
  const PrintableCase cases[] = {
      {"escape sequence and bell", LocaleId::kChinese, "\x1b[2Jred\x07 text", "[2Jred text"},
      {"line breaks and tabs become blanks", LocaleId::kChinese, "a\tb\r\nc", "a b  c"},
      {"NUL and DEL", LocaleId::kChinese, std::string("a\0b\x7f" "c", 5), "abc"},
      {"UTF-8 C1 (CSI)", LocaleId::kChinese, "bad\xc2\x9b" "31m", "bad31m"},
      {"UTF-8 text otherwise kept", LocaleId::kChinese, "\xe9\x82\xae\xe7\xae\xb1 ok", "\xe9\x82\xae\xe7\xae\xb1 ok"},
      // 0xC2 0x85 is a GBK character in a text that is not UTF-8.
      {"GBK pair that looks like UTF-8 C1", LocaleId::kChinese, "\xc2\x85\xd3\xca", "\xc2\x85\xd3\xca"},
      {"GBK trail bytes", LocaleId::kChinese, "\x81\x40\xfe\x7e", "\x81\x40\xfe\x7e"},
      {"Latin-1 C1", LocaleId::kEnglish, "caf\xe9\x85\x9b", "caf\xe9"},
      {"KOI8-R letters in C1's range", LocaleId::kRussian, "\x80\x9f\xc1", "\x80\x9f\xc1"},
  };
  for (const PrintableCase& c : cases) {
    const ScopedSystem system(LocaleId{c.language, c.language == LocaleId::kChinese ? LocaleId::kSubChineseSimplified
                                                                                     : std::uint16_t(0x01)});
    EXPECT_EQ(PrintableText(c.text), c.printable) << c.name;
  }
}

}  // namespace
}  // namespace platform
