/*
 * Pins down BuildImportStatement and QuoteIdentifier byte for byte under a Simplified Chinese
 * system setting, because quoting has to step over the two-byte characters of the code page. The
 * statement is SELECT, then the optional name field, the address field and any other fields, then
 * FROM the table (qualified when a fifth member is given), then "WHERE 1=1 ", then " AND " and the
 * condition verbatim when the condition is not blank. Each quoting style wraps a name in its own
 * characters and doubles only the closing one. The parameterised cases use their label as the test
 * name, and IsBlank decides which names and conditions count as absent.
 */
#include <gtest/gtest.h>

#include "DbImportTestSupport.h"
#include "platform/System.h"
#include "recipients/ImportStatement.h"

namespace recipients {
namespace {

using testing::Gbk;

// One BuildImportStatement case; the label becomes the generated test's name.
struct StatementCase {
  const char* label;
  ImportChoice choice;
  const char* expected;
  // Printing only the label keeps failure messages readable instead of dumping the choice's bytes.
  friend void PrintTo(const StatementCase& c, std::ostream* os) { *os << c.label; }
};

class ImportStatementTest : public ::testing::TestWithParam<StatementCase> {
 protected:
  // Quoting depends on the system code page, so each test of this suite runs under the Simplified
  // Chinese setting.
  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
};

// There are two blanks before AND, one closing "WHERE 1=1 " and one opening " AND "; the constant
// 1=1 lets a condition always be joined with AND.
TEST_P(ImportStatementTest, BuildsTheStatementByteForByte) {
  EXPECT_EQ(BuildImportStatement(GetParam().choice, IdentifierQuoting::Brackets), GetParam().expected);
}

// In BracketInANameIsDoubled, "x] FROM y --" stays a single identifier because its "]" is doubled;
// in NamesAreTakenUntrimmed, only all-blank names are dropped, while other names keep their
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Statements, ImportStatementTest,
    ::testing::Values(
        StatementCase{"NameEmailAndCondition",
                      {"Users", "UserName", "Email", "Email like '%@%'"},
                      "SELECT [UserName],[Email] FROM [Users] WHERE 1=1  AND Email like '%@%'"},
        StatementCase{"NoCondition", {"Users", "UserName", "Email", ""},
                      "SELECT [UserName],[Email] FROM [Users] WHERE 1=1 "},
        StatementCase{"BlankNameFieldSelectsTheEmailAlone", {"Users", "", "Email", ""},
                      "SELECT [Email] FROM [Users] WHERE 1=1 "},
        StatementCase{"NameFieldOfBlanksAndControlsIsNoName", {"Users", " \t\r\n", "Email", ""},
                      "SELECT [Email] FROM [Users] WHERE 1=1 "},
        StatementCase{"ConditionOfBlanksAndBreaksIsLeftOut", {"Users", "", "Email", "  \r\n \t\r\n"},
                      "SELECT [Email] FROM [Users] WHERE 1=1 "},
        StatementCase{"ConditionKeepsItsLeadingBlankAndLines",
                      {"Users", "", "Email", " a=1\r\nOR b=2 \r\n"},
                      "SELECT [Email] FROM [Users] WHERE 1=1  AND  a=1\r\nOR b=2 \r\n"},
        StatementCase{"NamesAreTakenUntrimmed", {" Users ", " N", "E ", ""},
                      "SELECT [ N],[E ] FROM [ Users ] WHERE 1=1 "},
        StatementCase{"SameFieldForNameAndEmail", {"T", "Email", "Email", ""},
                      "SELECT [Email],[Email] FROM [T] WHERE 1=1 "},
        StatementCase{"BracketInANameIsDoubled", {"a]b", "", "x] FROM y --", ""},
                      "SELECT [x]] FROM y --] FROM [a]]b] WHERE 1=1 "},
        StatementCase{"OtherFieldsFollowTheAddressQuoted",
                      {"Users", "UserName", "Email", "", "", {"Company", "x] FROM y --"}},
                      "SELECT [UserName],[Email],[Company],[x]] FROM y --] FROM [Users] WHERE 1=1 "},
        StatementCase{"OtherFieldsWithoutAName", {"Users", "", "Email", "", "", {"\xb3\xc7\xca\xd0"}},
                      "SELECT [Email],[\xb3\xc7\xca\xd0] FROM [Users] WHERE 1=1 "},
        StatementCase{"ChineseNames", {"\xcd\xa8\xd1\xb6\xc2\xbc", "\xd0\xd5\xc3\xfb", "\xd3\xca\xbc\xfe", ""},
                      "SELECT [\xd0\xd5\xc3\xfb],[\xd3\xca\xbc\xfe] FROM [\xcd\xa8\xd1\xb6\xc2\xbc] WHERE 1=1 "}),
    [](const auto& info) { return std::string(info.param.label); });

// One QuoteIdentifier case: a name in code-page bytes, a quoting style, and the exact quoted
// result.
struct QuoteCase {
  const char* label;
  std::string name;
  IdentifierQuoting quoting;
  std::string expected;
  friend void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.label; }
};

class QuoteIdentifierTest : public ::testing::TestWithParam<QuoteCase> {
 protected:
  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
};

TEST_P(QuoteIdentifierTest, NothingInTheNameEndsItEarly) {
  EXPECT_EQ(QuoteIdentifier(GetParam().name, GetParam().quoting), GetParam().expected);
}

// 臸 is C5 5D in GBK: its trail byte is "]" and must not be doubled; 乚 is 81 5D.
INSTANTIATE_TEST_SUITE_P(
    Quoting, QuoteIdentifierTest,
    ::testing::Values(
        QuoteCase{"BracketsPlain", "Users", IdentifierQuoting::Brackets, "[Users]"},
        QuoteCase{"BracketsDoubleTheClosingBracket", "a]]b]", IdentifierQuoting::Brackets, "[a]]]]b]]]"},
        QuoteCase{"BracketsLeaveAnOpeningBracket", "a[b", IdentifierQuoting::Brackets, "[a[b]"},
        QuoteCase{"BracketsSkipGbkTrailBytes", "\xc5\x5d" "x]", IdentifierQuoting::Brackets, "[\xc5\x5d" "x]]]"},
        QuoteCase{"SqlitePlainNameInBrackets", "Users", IdentifierQuoting::SqliteBrackets, "[Users]"},
        QuoteCase{"SqliteBracketNameInBackquotes", "a]b`c", IdentifierQuoting::SqliteBrackets, "`a]b``c`"},
        QuoteCase{"SqliteGbkTrailBracketStaysInBrackets", "\x81\x5d", IdentifierQuoting::SqliteBrackets,
                  "[\x81\x5d]"},
        QuoteCase{"DoubleQuotesDoubleTheQuote", "say \"hi\"", IdentifierQuoting::DoubleQuotes,
                  "\"say \"\"hi\"\"\""},
        QuoteCase{"DoubleQuotesLeaveBrackets", "a]b", IdentifierQuoting::DoubleQuotes, "\"a]b\""},
        QuoteCase{"BackquotesDoubleTheBackquote", "a`b", IdentifierQuoting::Backquotes, "`a``b`"},
        QuoteCase{"BackquotesSkipGbkTrailBytes", "\x81\x60", IdentifierQuoting::Backquotes, "`\x81\x60`"}),
    [](const auto& info) { return std::string(info.param.label); });

// DoubleQuotes and Backquotes produce the same statement layout as brackets, and only the quote
// characters change.
TEST(ImportStatementQuotingTest, EachQuotingFormsTheWholeStatement) {
  platform::ScopedSystem chinese{platform::ScopedSystem::SimplifiedChinese()};
  const ImportChoice choice{"users", "name", "email", "email <> ''"};
  EXPECT_EQ(BuildImportStatement(choice, IdentifierQuoting::DoubleQuotes),
            "SELECT \"name\",\"email\" FROM \"users\" WHERE 1=1  AND email <> ''");
  EXPECT_EQ(BuildImportStatement(choice, IdentifierQuoting::Backquotes),
            "SELECT `name`,`email` FROM `users` WHERE 1=1  AND email <> ''");
  // A non-empty fifth member is quoted on its own and joined to the quoted table with a dot, each
  // part doubling its own quotes.
  const ImportChoice inSchema{"us\"ers", "", "email", "", "c\"rm"};
  EXPECT_EQ(BuildImportStatement(inSchema, IdentifierQuoting::DoubleQuotes),
            "SELECT \"email\" FROM \"c\"\"rm\".\"us\"\"ers\" WHERE 1=1 ");
}

// Blank means every byte is at most 32, and the empty string counts; 0x7f counts as text, and so
// do GBK bytes, which are above 127.
TEST(ImportStatementBlankTest, BlankMeansNothingAboveCode32) {
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank(std::string(" \t\r\n\x01\x1f ", 7)));
  EXPECT_FALSE(IsBlank(" x "));
  EXPECT_FALSE(IsBlank("\x7f"));
  EXPECT_FALSE(IsBlank(Gbk("张")));
}

}  // namespace
}  // namespace recipients
