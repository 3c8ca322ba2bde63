/*
 * Tests CodePage: choosing a code page from a locale's language, its iconv name, which bytes begin
 * a double-byte character, and conversion to and from UTF-8, including the errors for text a page
 * cannot hold.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/LocaleId.h"

namespace {

using platform::CodePage;

// Casts a u8 literal to char so it can become a std::string of the same bytes, since char8_t does
// not convert implicitly.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct LocaleCase {
  const char* locale;
  CodePage::Kind kind;
  const char* iconvName;
  // Quoted, as one locale name is empty.
  friend void PrintTo(const LocaleCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.locale)); }
};

class CodePageForLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(CodePageForLocale, FollowsTheLanguageOfTheLocale) {
  // The locale name goes to a LocaleId, and the LocaleId chooses the page.
  const CodePage& page = CodePage::ForLanguage(platform::LocaleIdFromName(GetParam().locale));
  EXPECT_EQ(page.kind(), GetParam().kind);
  EXPECT_STREQ(page.IconvName(), GetParam().iconvName);
}

// Only the language and, for Chinese, the region matter here. "ja_JP.eucJP" still gives Shift JIS
// (CP932), "zh_SG" gives GBK and "zh_TW" gives Big5. "C", "POSIX" and the empty name all give
// Latin-1.
INSTANTIATE_TEST_SUITE_P(Locales, CodePageForLocale,
                         testing::Values(LocaleCase{"zh_CN.UTF-8", CodePage::Kind::Gbk, "CP936"},
                                         LocaleCase{"zh_SG", CodePage::Kind::Gbk, "CP936"},
                                         LocaleCase{"zh_TW.Big5", CodePage::Kind::Big5, "CP950"},
                                         LocaleCase{"ja_JP.eucJP", CodePage::Kind::ShiftJis, "CP932"},
                                         LocaleCase{"ko_KR", CodePage::Kind::EucKr, "CP949"},
                                         LocaleCase{"ru_RU", CodePage::Kind::Koi8R, "KOI8-R"},
                                         LocaleCase{"uk_UA@euro", CodePage::Kind::Windows1251, "CP1251"},
                                         LocaleCase{"C", CodePage::Kind::Latin1, "ISO-8859-1"},
                                         LocaleCase{"POSIX", CodePage::Kind::Latin1, "ISO-8859-1"},
                                         LocaleCase{"", CodePage::Kind::Latin1, "ISO-8859-1"}));

struct LeadByteCase {
  CodePage::Kind kind;
  unsigned char byte;
  bool lead;
  friend void PrintTo(const LeadByteCase& c, std::ostream* os) {
    // Prints the byte as two hex digits: the high nibble (byte >> 4) and then the low one, so 0x81
    // prints as "81".
    const char* hex = "0123456789ABCDEF";
    *os << CodePage::Get(c.kind).IconvName() << " 0x" << hex[c.byte >> 4] << hex[c.byte & 0xF];
  }
};

class CodePageLeadByte : public testing::TestWithParam<LeadByteCase> {};

TEST_P(CodePageLeadByte, KnowsWhichBytesStartADoubleByteCharacter) {
  EXPECT_EQ(CodePage::Get(GetParam().kind).IsLeadByte(GetParam().byte), GetParam().lead);
}

// For GBK, 0x81 and 0xFE lead a pair while 0x80, 0xFF and 'A' do not. For Shift JIS, 0x9F and 0xE0
// lead but 0xA0 does not. Latin-1 has no lead bytes.
INSTANTIATE_TEST_SUITE_P(Bytes, CodePageLeadByte,
                         testing::Values(LeadByteCase{CodePage::Kind::Gbk, 0x80, false},
                                         LeadByteCase{CodePage::Kind::Gbk, 0x81, true},
                                         LeadByteCase{CodePage::Kind::Gbk, 0xFE, true},
                                         LeadByteCase{CodePage::Kind::Gbk, 0xFF, false},
                                         LeadByteCase{CodePage::Kind::Gbk, 'A', false},
                                         LeadByteCase{CodePage::Kind::ShiftJis, 0x9F, true},
                                         LeadByteCase{CodePage::Kind::ShiftJis, 0xA0, false},  // half-width katakana
                                         LeadByteCase{CodePage::Kind::ShiftJis, 0xE0, true},
                                         LeadByteCase{CodePage::Kind::Latin1, 0xC4, false}));

TEST(CodePage, GbkBytesRoundTripThroughUtf8) {
  const CodePage& gbk = CodePage::Get(CodePage::Kind::Gbk);
  const std::string bytes = gbk.FromUtf8(Utf8(u8"中文"));
  EXPECT_EQ(bytes, "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(gbk.ToUtf8(bytes), Utf8(u8"中文"));
  // The first converted byte must count as a lead byte, which ties the conversion to the lead-byte
  // table.
  EXPECT_TRUE(gbk.IsLeadByte(static_cast<unsigned char>(bytes[0])));
}

TEST(CodePage, RefusesWhatTheCodePageCannotHold) {
  // Latin-1 cannot hold the character, and 0xFF, which is not a GBK lead byte, cannot start a
  // valid sequence; both throw CodePageError.
  EXPECT_THROW(CodePage::Get(CodePage::Kind::Latin1).FromUtf8(Utf8(u8"中")), platform::CodePageError);
  EXPECT_THROW(CodePage::Get(CodePage::Kind::Gbk).ToUtf8("\xFF\xFF"), platform::CodePageError);
}

}  // namespace
