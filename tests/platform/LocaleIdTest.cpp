/*
 * Tests ProgramLanguage, which maps a locale's LocaleId to the language the program runs in. The
 * result is checked through the code page that language selects. Languages with a page of their
 * own keep it, and every other locale, including C, POSIX and the empty name, ends up on GBK.
 */
#include "platform/LocaleId.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"

namespace {

using platform::CodePage;
using platform::LocaleId;

struct ProgramLanguageCase {
  const char* locale;
  CodePage::Kind kind;
  friend void PrintTo(const ProgramLanguageCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.locale));
  }
};

class ProgramLanguage : public testing::TestWithParam<ProgramLanguageCase> {};

// Locales without a code page of the program's run in the Simplified
// Chinese setting, so Chinese text can always be stored and sent.
TEST_P(ProgramLanguage, RunsLocalesWithoutACodePageOfTheirOwnAsSimplifiedChinese) {
  // The name is parsed to a LocaleId, mapped to the program's language, and only then turned into
  // a code page.
  const LocaleId language = platform::ProgramLanguage(platform::LocaleIdFromName(GetParam().locale));
  EXPECT_EQ(CodePage::ForLanguage(language).kind(), GetParam().kind);
}

// English and German with the euro modifier both give GBK. Traditional Chinese gives Big5, and
// Ukrainian gives Windows-1251 rather than Russian's KOI8-R, whatever the encoding suffix in the
// name.
INSTANTIATE_TEST_SUITE_P(Locales, ProgramLanguage,
                         testing::Values(ProgramLanguageCase{"C", CodePage::Kind::Gbk},
                                         ProgramLanguageCase{"C.UTF-8", CodePage::Kind::Gbk},
                                         ProgramLanguageCase{"POSIX", CodePage::Kind::Gbk},
                                         ProgramLanguageCase{"", CodePage::Kind::Gbk},
                                         ProgramLanguageCase{"en_US.UTF-8", CodePage::Kind::Gbk},
                                         ProgramLanguageCase{"de_DE@euro", CodePage::Kind::Gbk},
                                         ProgramLanguageCase{"zh_CN.UTF-8", CodePage::Kind::Gbk},
                                         ProgramLanguageCase{"zh_TW.UTF-8", CodePage::Kind::Big5},
                                         ProgramLanguageCase{"ja_JP.UTF-8", CodePage::Kind::ShiftJis},
                                         ProgramLanguageCase{"ko_KR.UTF-8", CodePage::Kind::EucKr},
                                         ProgramLanguageCase{"ru_RU.UTF-8", CodePage::Kind::Koi8R},
                                         ProgramLanguageCase{"uk_UA.UTF-8", CodePage::Kind::Windows1251}));

}  // namespace
