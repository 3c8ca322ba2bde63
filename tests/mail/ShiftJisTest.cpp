/*
 * Checks ShiftJisToIso2022Jp against hand-written byte cases and against glibc's iconv, which
 * converts the same text straight from UTF-8 to ISO-2022-JP. Shift_JIS input for the reference
 * tests is made from UTF-8 literals through the platform code page. The half-width kana tests
 * expect the converter to write full-width forms, merging a following voiced or semi-voiced mark
 * where a combined form exists.
 */
#include "mail/ShiftJis.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/CodePage.h"

namespace mail {
namespace {

using platform::CodePage;

std::string Utf8(std::u8string_view s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size()); }

std::string ShiftJis(std::u8string_view utf8) { return CodePage::Get(CodePage::Kind::ShiftJis).FromUtf8(Utf8(utf8)); }

// glibc's own converter, as an independent reference.
std::string ReferenceIso2022Jp(std::u8string_view utf8) {
  iconv_t cd = iconv_open("ISO-2022-JP", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = Utf8(utf8);
  // Four output bytes per input byte plus spare room for the closing escape sequence.
  std::string out(in.size() * 4 + 16, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  EXPECT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
  // Null input flushes the shift state, writing the return to ASCII at the end.
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  iconv_close(cd);
  // outLeft counts unused bytes, so this trims the buffer to what iconv wrote.
  out.resize(out.size() - outLeft);
  return out;
}

struct ConversionCase {
  const char* label;
  std::string shiftJis;
  std::string iso2022jp;
  // Lets gtest print a failing case by its label instead of raw bytes.
  friend void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.label; }
};

class ShiftJisConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(ShiftJisConversion, Converts) { EXPECT_EQ(ShiftJisToIso2022Jp(GetParam().shiftJis), GetParam().iso2022jp); }

// Each case's test name is its label; later rows expect invalid, stray or reserved bytes to
// produce no output and empty input to stay empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftJisConversion,
    testing::Values(
        ConversionCase{"AsciiOnlyUnchanged", "Hello, world\r\n", "Hello, world\r\n"},
        ConversionCase{"KanjiEndsInAsciiMode", "\x93\xFA\x96\x7B", "\x1B$BF|K\\\x1B(B"},
        ConversionCase{"AsciiAroundKanji", "a\x93\xFA\x96\x7B b", "a\x1B$BF|K\\\x1B(B b"},
        ConversionCase{"FirstAndLastCells", "\x81\x40\xEF\xFC", "\x1B$B!!~~\x1B(B"},
        ConversionCase{"HalfWidthKana", "\xB6", "\x1B$B%+\x1B(B"},
        ConversionCase{"VoicedMarkMerged", "\xB6\xDE", "\x1B$B%,\x1B(B"},
        ConversionCase{"SemiVoicedMarkMerged", "\xCA\xDF", "\x1B$B%Q\x1B(B"},
        ConversionCase{"VoicedU", "\xB3\xDE", "\x1B$B%t\x1B(B"},
        ConversionCase{"MarkWithoutVoicedFormStandsAlone", "\xB1\xDE\xB6\xDF", "\x1B$B%\"!+%+!,\x1B(B"},
        ConversionCase{"LeadByteAtEndDropped", "a\x93", "a"},
        ConversionCase{"InvalidTrailDropsLeadOnly", "\x93\x20x", " x"},
        ConversionCase{"StrayBytesDropped", "\x80\xA0\xFD\xFEz", "z"},
        ConversionCase{"UserDefinedAreaDropped", "\xF0\x40y", "y"},
        ConversionCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.label); });

TEST(ShiftJisReference, SentenceMatchesTheSystemConverter) {
  const std::u8string_view text = u8"日本語のメール、テスト送信です。ABC 123";
  EXPECT_EQ(ShiftJisToIso2022Jp(ShiftJis(text)), ReferenceIso2022Jp(text));
}

// Full-width forms are converted by iconv, so each half-width kana must map to the same bytes as
// its full-width counterpart.
TEST(ShiftJisReference, EveryHalfWidthKanaMatchesItsFullWidthForm) {
  const std::u8string_view halfWidth =
      u8"｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ";
  const std::u8string_view fullWidth =
      u8"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
  EXPECT_EQ(ShiftJisToIso2022Jp(ShiftJis(halfWidth)), ReferenceIso2022Jp(fullWidth));
}

TEST(ShiftJisReference, VoicedKanaMatchTheirCombinedForms) {
  const std::u8string_view halfWidth = u8"ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟｳﾞ";
  const std::u8string_view fullWidth = u8"ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポヴ";
  EXPECT_EQ(ShiftJisToIso2022Jp(ShiftJis(halfWidth)), ReferenceIso2022Jp(fullWidth));
}

}  // namespace
}  // namespace mail
