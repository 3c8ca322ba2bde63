/*
 * Exercises the import of address files: address validation and duplicate keys, delimiter
 * detection, RFC 4180 record splitting, column guessing, and ImportAddressText over whole files.
 * The files come in several encodings and layouts and include refused, duplicate, split and
 * repaired lines. The fixture sets a Simplified Chinese system, so the code page is GBK. Test
 * texts are written as UTF-8 literals and converted with Gbk wherever the code under test takes
 * code-page bytes, and AsUtf8 converts list rows back so that expectations can stay in UTF-8.
 * ImportAddressText replaces the list's rows and returns an ImportSummary whose counts and refused
 * lines the tests check.
 */
#include "recipients/FileImport.h"

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/System.h"
#include "recipients/AddressCheck.h"
#include "recipients/AddressFiles.h"
#include "recipients/DelimitedText.h"
#include "recipients/RecipientList.h"
#include "RowPairs.h"

namespace recipients {
namespace {

using namespace std::string_literals;

// Converts a UTF-8 literal to the GBK bytes that the code under test reads.
std::string Gbk(const std::string& utf8) { return platform::CodePage::Get(platform::CodePage::Kind::Gbk).FromUtf8(utf8); }

// Prefixes the FF FE byte order mark, then writes each UTF-16 unit low byte first; for example
// u'A' (0x0041) becomes "A" followed by a zero byte.
std::string Utf16Le(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

using testing::Pair;
using testing::Pairs;

class FileImportTest : public ::testing::Test {
 protected:
  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
};

// --- address checks ----------------------------------------------------

TEST_F(FileImportTest, AddressChecks) {
  // The cases show surrounding blanks are ignored; names, angle brackets, commas and inner spaces
  // are refused; dots may not lead, trail or repeat; hyphens may not start or end a domain label;
  // a domain needs a dot; and non-ASCII is accepted in both parts.
  const std::pair<std::string, bool> cases[] = {
      {"user@example.com", true},
      {"  user@example.com  ", true},
      {"First.Last+tag@mail.example.co.uk", true},
      {"张三 <zs@example.com>", false},
      {"\"Bloggs, Joe\" <joe@example.com>", false},
      {"bad@@example..com", false},
      {"user@example..com", false},
      {"user@.example.com", false},
      {"user@example.com.", false},
      {"user@localhost", false},
      {"@example.com", false},
      {".user@example.com", false},
      {"us..er@example.com", false},
      {"user@-example.com", false},
      {"user@exa_mple.com", false},
      {"张三,zhangsan@example.com", false},
      {"a@example.com, b@example.com", false},
      {"a@example.com b@example.org", false},
      {"no address", false},
      {"   ", false},
      {"", false},
      {" @ ", false},
      {"name<|>a@example.com", false},
      {"用户@example.com", true},
      {"user@例子.中国", true},
      {"a@b.co", true},
      {"A.B-C@Sub-Domain.Example.COM", true},
      {"o'brien+x@example.ie", true},
      {"-user@example.com", true},
      {"user@1.2", true},
      {"user@example.com-", false},
      {"user@example-.com", false},
      {"user@example.-com", false},
      {"user.@example.com", false},
      {"user@", false},
      {"user@.", false},
      {"us@er@example.com", false},
      {"user@example.c_m", false},
  };
  for (const auto& [utf8, valid] : cases) {
    // Each case is converted to GBK first, so the non-ASCII cases are tested as code-page bytes.
    const std::string text = Gbk(utf8);
    EXPECT_EQ(IsSendableAddress(text), valid) << utf8 << ": " << AddressProblem(text);
    // AddressProblem is empty exactly when IsSendableAddress is true, so the two functions must
    // agree on every case.
    EXPECT_EQ(AddressProblem(text).empty(), valid) << utf8;
  }
  // The key is trimmed and lowercased, so addresses that differ only in case or surrounding blanks
  // count as duplicates.
  EXPECT_EQ(AddressKey(" USER@example.com "), "user@example.com");
  // DEL (0x7f) and other control bytes refuse an address wherever they sit.
  for (const char* controlInside : {"user@example.com\x7f", "us\x7f" "er@example.com", "user@exam\x01ple.com"}) {
    EXPECT_FALSE(IsSendableAddress(controlInside)) << controlInside;
  }
  std::string key;
  // A null reason means the address is accepted, and the key is written through the pointer, with
  // the tab trimmed and the letters lowercased.
  ASSERT_EQ(AddressProblemReason(" A.B@Example.COM\t", &key), nullptr);
  EXPECT_EQ(key, "a.b@example.com");
  // An international domain compares in its ASCII form.
  ASSERT_EQ(AddressProblemReason(Gbk("User@例子.中国"), &key), nullptr);
  EXPECT_EQ(key, "user@xn--fsqu00a.xn--fiqs8s");
  // An upper-case spelling of the ASCII form gives the same key, so both spellings of one domain
  // count as the same address.
  EXPECT_EQ(AddressKey("user@XN--fsqu00a.xn--fiqs8s"), key);
}

// What is not exactly one address is refused, and the reason says which
// rule it breaks.
TEST_F(FileImportTest, AddressRefusalsNameTheirReason) {
  // A user part of 64 characters is the longest accepted; the first case below adds one more
  // character and is refused.
  const std::string user64(64, 'u');
  const std::string label63(63, 'd');
  // 64 + 1 + 3 * 64 - 1 + 4 = 260: too long; one label less is 196.
  const std::string longDomain = label63 + "." + label63 + "." + label63 + ".com";
  // When a text breaks several rules, only one reason is given: the text with a CRLF and a space
  // is reported for the line break, not for the space.
  const std::pair<std::string, const char*> cases[] = {
      {"zhang san@qq.com", "邮件地址中含有空格"},
      {"a@x.test\r\nRCPT TO:<evil@x.test>", "邮件地址中含有换行符"},
      {"a@x.test\nb", "邮件地址中含有换行符"},
      {"a\0b@x.com"s, "含有 NUL 字符"},
      {"a@b@x.com", "邮件地址中有两个“@”"},
      {user64 + "u@x.com", "“@”前的用户名超过 64 个字符"},
      {user64 + "@" + longDomain, "邮件地址超过 254 个字符"},
      {"\"john doe\"@x.com", "不支持带引号的用户名（如 \"john doe\"@example.com）"},
      {"张三 <zs@example.com>", "邮件地址中不能带姓名或尖括号，只填地址本身"},
      {"a@x.com,b@x.com", "一个邮件地址中不能有逗号或分号"},
      {"user@-例子.中国", "域名不合规则（国际化域名无法转换）"},
      {"no-at-sign", "邮件地址中没有“@”"},
      {"  ", "邮件地址为空"},
      {user64 + "@x.com", nullptr},
      {user64 + "@" + label63 + "." + label63 + "." + std::string(57, 'd') + ".com", nullptr},  // 254
  };
  for (const auto& [utf8, reason] : cases) {
    const char* found = AddressProblemReason(Gbk(utf8));
    // EXPECT_STREQ treats two null pointers as equal, so the accepted cases compare correctly.
    EXPECT_STREQ(found, reason) << utf8;
  }
}

// --- delimiters and records --------------------------------------------

struct DelimiterCase {
  const char* what;
  std::string text;
  std::string delimiter;
};

// The result is a string because the full-width comma is several bytes long; "" means no
// delimiter, so a comma found only inside quotes, or in one line out of five, does not count.
TEST_F(FileImportTest, DelimiterDetection) {
  const DelimiterCase cases[] = {
      {"comma", "张三,a@example.com\n李四,b@example.com\n", ","},
      {"tab", "张三\ta@example.com\n李四\tb@example.com\n", "\t"},
      {"semicolon", "张三;a@example.com\n李四;b@example.com\n", ";"},
      {"full-width comma", "张三，a@example.com\n李四，b@example.com\n", "，"},
      {"comma inside quotes only", "\"Bloggs, Joe\"\n\"Smith, Ann\"\n", ""},
      {"one address per line", "a@example.com\nb@example.com\n", ""},
      {"a stray comma in one line of many", "a@example.com\nb@example.com\nc, d@example.com\ne@example.com\nf@x.cn\n", ""},
      {"empty", "", ""},
  };
  for (const DelimiterCase& c : cases) EXPECT_EQ(delimited::DetectDelimiter(c.text), c.delimiter) << c.what;
}

struct RecordCase {
  const char* what;
  std::string text;
  std::vector<std::vector<std::string>> fields;
  std::vector<size_t> lines;
};

TEST_F(FileImportTest, QuotedFieldsFollowRfc4180) {
  const RecordCase cases[] = {
      {"plain", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"comma in quotes", "\"Bloggs, Joe\",joe@example.com\n", {{"Bloggs, Joe", "joe@example.com"}}, {1}},
      {"doubled quote", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}, {1}},
      {"line break in quotes", "\"two\nlines\",x\nnext,y\n", {{"two\nlines", "x"}, {"next", "y"}}, {1, 3}},
      {"empty fields", ",,\n", {{"", "", ""}}, {1}},
      {"blank lines give no record", "a,b\n\n  \nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 4}},
      {"lone CR", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"blank before a quote", "x, \"a, b\"\n", {{"x", "a, b"}}, {1}},
      {"a NUL is a byte like any other", "a,b\n\0c,d\ne,f\n"s, {{"a", "b"}, {"\0c"s, "d"}, {"e", "f"}}, {1, 2, 3}},
  };
  for (const RecordCase& c : cases) {
    std::vector<std::vector<std::string>> fields;
    std::vector<size_t> lines;
    delimited::ForEachRecord(c.text, ",", [&](const delimited::Record& record) {
      fields.push_back(record.fields);
      lines.push_back(record.line);
      return true;
    });
    EXPECT_EQ(fields, c.fields) << c.what;
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

// --- columns -------------------------------------------------------------

struct GuessCase {
  const char* what;
  std::vector<std::vector<std::string>> rows;
  ColumnMapping mapping;
  bool obvious;
};

// A mapping is {name column, address column, has header}, with -1 meaning none; obvious is false
// when a third column sits unlabelled, when no address is found, or when only the name header
// matched.
TEST_F(FileImportTest, ColumnGuesses) {
  const GuessCase cases[] = {
      {"Chinese header", {{"姓名", "邮箱"}, {"张三", "a@x.cn"}}, {0, 1, true}, true},
      {"header, e-mail first", {{"E-mail", "名称"}, {"a@x.cn", "张三"}}, {1, 0, true}, true},
      {"header with blanks and case", {{" EMAIL ", "Name"}}, {1, 0, true}, true},
      {"header without a name column", {{"编号", "邮件地址", "城市"}, {"1", "a@x.cn", "北京"}}, {-1, 1, true}, true},
      {"no header, two columns", {{"张三", "a@x.cn"}, {"李四", "b@x.cn"}}, {0, 1, false}, true},
      {"no header, address first", {{"a@x.cn", "张三"}}, {1, 0, false}, true},
      {"three columns, no header", {{"1", "张三", "a@x.cn"}}, {-1, 2, false}, false},
      {"no addresses at all", {{"甲", "乙"}, {"丙", "丁"}}, {-1, -1, false}, false},
      {"name header but no e-mail header", {{"姓名", "备注", "地址"}, {"张三", "x", "a@x.cn"}}, {-1, 2, true}, false},
  };
  for (const GuessCase& c : cases) {
    const ColumnGuess guess = GuessColumns(c.rows);
    EXPECT_EQ(guess.mapping, c.mapping) << c.what;
    EXPECT_EQ(guess.obvious, c.obvious) << c.what;
  }
}

// --- whole files -----------------------------------------------------------

struct FileCase {
  const char* what;
  std::string bytes;
  std::vector<Pair> rows;  // names and addresses as UTF-8
  size_t invalid;
  size_t duplicates;
};

// Converts each row's name and address from GBK back to UTF-8 so that they can be compared with
// the cases' UTF-8 literals.
std::vector<Pair> AsUtf8(const TRecipientList& list) {
  std::vector<Pair> pairs;
  const auto& page = platform::CodePage::Get(platform::CodePage::Kind::Gbk);
  for (const Pair& p : Pairs(list)) pairs.push_back({page.ToUtf8(p.name), page.ToUtf8(p.address)});
  return pairs;
}

// Every encoding and layout must yield the same two rows, and the "old" row added first must be
// gone, because importing replaces the list.
TEST_F(FileImportTest, FilesInEveryFormGiveTheSameRows) {
  const std::string csv = "姓名,邮箱\r\n张三,zhangsan@example.com\r\n李四,lisi@example.com\r\n";
  const std::vector<Pair> two = {{"张三", "zhangsan@example.com"}, {"李四", "lisi@example.com"}};
  // A plain line gets its line number as its name, blank lines included in the count, so the
  // fourth line's address is named "4"; "<|>" separates the fields of a saved list file.
  const FileCase cases[] = {
      {"UTF-8 CSV with header", csv, two, 0, 0},
      {"UTF-8 CSV with BOM", "\xEF\xBB\xBF" + csv, two, 0, 0},
      {"GBK CSV", Gbk(csv), two, 0, 0},
      {"UTF-16 LE CSV with BOM", Utf16Le(u"姓名,邮箱\r\n张三,zhangsan@example.com\r\n李四,lisi@example.com\r\n"), two, 0, 0},
      {"LF only", "姓名,邮箱\n张三,zhangsan@example.com\n李四,lisi@example.com\n", two, 0, 0},
      {"no header", "张三,zhangsan@example.com\n李四,lisi@example.com\n", two, 0, 0},
      {"tabs", "姓名\t邮箱\n张三\tzhangsan@example.com\n李四\tlisi@example.com\n", two, 0, 0},
      {"semicolons", "张三;zhangsan@example.com\n李四;lisi@example.com\n", two, 0, 0},
      {"full-width commas", "张三，zhangsan@example.com\r\n李四，lisi@example.com\r\n", two, 0, 0},
      {"quoted name with a comma",
       "Name,Email\n\"Bloggs, Joe\",joe@example.com\n\"Smith, Ann\",\"ann@example.com\"\n",
       {{"Bloggs, Joe", "joe@example.com"}, {"Smith, Ann", "ann@example.com"}},
       0,
       0},
      {"blanks around fields", "张三 , zhangsan@example.com \n李四,lisi@example.com\n", two, 0, 0},
      {"invalid and duplicate rows",
       "姓名,邮箱\n张三,zhangsan@example.com\n坏,bad@@example..com\n空,\n重复,ZhangSan@Example.com\n李四,lisi@example.com\n"
       "\n无域名,x@localhost\n",
       two,
       3,
       1},
      {"plain lines keep their line numbers",
       "a@example.org\r\n\r\nno address\r\n b@example.org \r\n",
       {{"1", "a@example.org"}, {"4", "b@example.org"}},
       1,
       0},
      {"plain lines, GBK, invalid and duplicates",
       Gbk("a@example.org\r\nA@EXAMPLE.ORG\r\n 张三@例子.中国\r\n@\r\nc@d\r\n"),
       {{"1", "a@example.org"}, {"3", "张三@例子.中国"}},
       2,
       1},
      {"a saved list file", Gbk("张三<|>zs@example.com\r\n<|>anon@example.com\r\n"),
       {{"张三", "zs@example.com"}, {"", "anon@example.com"}},
       0,
       0},
      {"a saved list file with a bad address", "x<|>nobody\r\ny<|>y@example.com\r\n", {{"y", "y@example.com"}}, 1, 0},
      {"nothing but blank lines", "\r\n  \r\n", {}, 0, 0},
  };
  for (const FileCase& c : cases) {
    TRecipientList list;
    list.Append("old", "old@example.org");
    const ImportSummary summary = ImportAddressText(list, c.bytes);
    EXPECT_EQ(AsUtf8(list), c.rows) << c.what;
    EXPECT_EQ(summary.added, c.rows.size()) << c.what;
    EXPECT_EQ(summary.invalid, c.invalid) << c.what;
    EXPECT_EQ(summary.duplicates, c.duplicates) << c.what;
    // Each invalid row produces exactly one refused entry.
    EXPECT_EQ(summary.refused.size(), c.invalid) << c.what;
    for (const TRecipientItem& row : list.Rows()) {
      // Imported rows come in unchecked, with status image 0.
      EXPECT_FALSE(row.checked) << c.what;
      EXPECT_EQ(row.statusImage, 0) << c.what;
    }
  }
}

TEST_F(FileImportTest, RefusedLinesKeepTheirNumberTextAndReason) {
  TRecipientList list;
  const ImportSummary summary =
      ImportAddressText(list, "姓名,邮箱\n张三,zs@example.com\n坏人,bad@@example..com\n\n无,\n");
  ASSERT_EQ(summary.refused.size(), 2u);
  EXPECT_EQ(summary.refused[0].line, 3u);
  EXPECT_EQ(summary.TextOf(summary.refused[0]), "坏人,bad@@example..com");
  EXPECT_FALSE(std::string(summary.refused[0].reason).empty());
  EXPECT_EQ(summary.refused[1].line, 5u);
  EXPECT_EQ(summary.TextOf(summary.refused[1]), "无,");
  EXPECT_EQ(SummaryText(summary), "导入 1 个地址，跳过 2 个无效地址、0 个重复地址");
}

TEST_F(FileImportTest, NamesTheCodePageCannotHoldAreKeptAndCounted) {
  TRecipientList list;
  // The name ends in a four-byte UTF-8 character that GBK cannot hold; it becomes "?", and the row
  // is still imported.
  const ImportSummary summary = ImportAddressText(list, "Name,Email\nJoe \xF0\x9F\x98\x80,joe@example.com\n");
  EXPECT_EQ(Pairs(list), (std::vector<Pair>{{"Joe ?", "joe@example.com"}}));
  EXPECT_EQ(summary.replacedNames, 1u);
  EXPECT_NE(SummaryText(summary).find("1 个姓名含有本机代码页无法表示的字符"), std::string::npos);
}

// These rows are written with ListFileText and read back; the blanks around "  spaced  " survive,
// even though CSV fields are trimmed, and "1" stays a name.
TEST_F(FileImportTest, SavedListImportsAsTheSameRows) {
  const std::vector<Pair> rows = {
      {"", "a@example.org"}, {Gbk("王五"), "ww@example.cn"}, {"  spaced  ", "s@example.net"}, {"1", "plain@example.org"},
  };
  TRecipientList list;
  for (const Pair& p : rows) list.Append(p.name, p.address);
  list.CheckAll();
  TRecipientList again;
  ImportAddressText(again, ListFileText(list));
  EXPECT_EQ(Pairs(again), rows);
}

// --- several addresses on a line, names, NUL and unknown bytes ----------

struct SplitCase {
  const char* what;
  std::string text;
  std::vector<Pair> rows;  // UTF-8
  size_t splitLines;
  std::vector<std::string> reasons;  // of the refused lines, in order
};

// Separators are commas, semicolons, their full-width forms and blanks; a name comes from the
// quotes or the text before "<", and a bare address takes its line number; one bad part refuses
// the whole line.
TEST_F(FileImportTest, EachAddressOfALineBecomesARowAndBadLinesAreRefusedWhole) {
  const SplitCase cases[] = {
      {"commas and semicolons", "a@x.com, b@y.com; c@z.com\n",
       {{"1", "a@x.com"}, {"1", "b@y.com"}, {"1", "c@z.com"}}, 1, {}},
      {"blanks between bare addresses", "a@x.com  b@y.com\tc@z.com\n",
       {{"1", "a@x.com"}, {"1", "b@y.com"}, {"1", "c@z.com"}}, 1, {}},
      {"an Outlook paste", "\"张三\" <a@x.cn>; \"李四\" <b@y.cn>; c@z.cn\n",
       {{"张三", "a@x.cn"}, {"李四", "b@y.cn"}, {"1", "c@z.cn"}}, 1, {}},
      {"a Foxmail paste with full-width separators", "张三<a@x.cn>，李四 <b@y.cn>；c@z.cn\n",
       {{"张三", "a@x.cn"}, {"李四", "b@y.cn"}, {"1", "c@z.cn"}}, 1, {}},
      {"one name and address, quoted name with a comma", "\"Bloggs, Joe\" <joe@example.com>\n张三 <zs@example.com>\n",
       {{"Bloggs, Joe", "joe@example.com"}, {"张三", "zs@example.com"}}, 0, {}},
      {"separators at the ends count for nothing", ", a@x.com ;\n", {{"1", "a@x.com"}}, 0, {}},
      {"a repeat on the same line is a duplicate", "a@x.com, A@X.com\n", {{"1", "a@x.com"}}, 1, {}},
      {"a space inside is a typo, not two addresses", "zhang san@qq.com\nok@qq.com\n", {{"2", "ok@qq.com"}}, 0,
       {"邮件地址中含有空格"}},
      {"one bad address refuses its whole line", "a@x.com, b@@y.com\nc@z.com\n", {{"2", "c@z.com"}}, 0,
       {"邮件地址中有两个“@”"}},
      {"a word beside an address", "a@x.com 张三\n", {}, 0, {"邮件地址中含有空格"}},
      {"a name without an address among addresses", "a@x.com; 张三; b@y.com\nc@z.com\nd@z.com\n", {{"2", "c@z.com"}, {"3", "d@z.com"}},
       0, {"邮件地址中没有“@”"}},
      {"a quoted user part", "\"john doe\"@x.com\n", {}, 0, {"不支持带引号的用户名（如 \"john doe\"@example.com）"}},
      {"an unclosed bracket", "张三 <a@x.com\n", {}, 0, {"尖括号不成对"}},
      {"an international domain stays as typed", "user@例子.中国\nuser@xn--fsqu00a.xn--fiqs8s\n",
       {{"1", "user@例子.中国"}}, 0, {}},
      {"a NUL refuses its line only", "a@x.com\nb\0@y.com\nc@z.com\n"s, {{"1", "a@x.com"}, {"3", "c@z.com"}}, 0,
       {"含有 NUL 字符"}},
      {"a CSV cell with several addresses takes the row's name", "姓名,邮箱\n张三,\"a@x.cn; b@x.cn\"\n李四,c@x.cn\n",
       {{"张三", "a@x.cn"}, {"张三", "b@x.cn"}, {"李四", "c@x.cn"}}, 1, {}},
      {"a CSV cell with a line break", "姓名,邮箱\n坏,\"a@x.test\r\nRCPT TO:<evil@x.test>\"\n好,g@x.cn\n",
       {{"好", "g@x.cn"}}, 0, {"邮件地址中含有换行符"}},
      {"a NUL in a CSV record", "姓名,邮箱\n坏\0,a@x.cn\n好,g@x.cn\n"s, {{"好", "g@x.cn"}}, 0, {"含有 NUL 字符"}},
  };
  for (const SplitCase& c : cases) {
    TRecipientList list;
    const ImportSummary summary = ImportAddressText(list, c.text);
    EXPECT_EQ(AsUtf8(list), c.rows) << c.what;
    // splitLines counts the lines that held more than one address, even when a repeat on that line
    // leaves only one row.
    EXPECT_EQ(summary.splitLines, c.splitLines) << c.what;
    std::vector<std::string> reasons;
    for (const RefusedLine& refused : summary.refused) reasons.emplace_back(refused.reason);
    EXPECT_EQ(reasons, c.reasons) << c.what;
  }
}

TEST_F(FileImportTest, SummaryCountsSplitLinesAndRepairedLines) {
  TRecipientList list;
  // Two lines hold two addresses each, and with the single address on the third line that makes 5
  // rows; the summary adds the split note only when splitLines is not zero.
  ImportSummary summary = ImportAddressText(list, "a@x.com, b@y.com\nc@z.com d@z.com\ne@z.com\n");
  EXPECT_EQ(SummaryText(summary), "导入 5 个地址（其中 2 行含多个地址，已拆分），跳过 0 个无效地址、0 个重复地址");
  // The list is replaced on each call, so this summary counts only the second text.
  summary = ImportAddressText(list, "a@x.com\nbad\n");
  EXPECT_EQ(SummaryText(summary), "导入 1 个地址，跳过 1 个无效地址、0 个重复地址");

  // A UTF-8 file with one Latin-1 byte stays UTF-8: the other names are read
  // right, the bad byte becomes "?" in the code page.
  summary = ImportAddressText(
      list, "姓名,邮箱\r\n张三,zs@example.com\r\nJos\xE9,jose@example.com\r\n李四,ls@example.com\r\n");
  // The lone 0xE9 is not valid UTF-8 and becomes a single "?", while the rest of the file still
  // decodes as UTF-8.
  EXPECT_EQ(AsUtf8(list), (std::vector<Pair>{{"张三", "zs@example.com"}, {"Jos?", "jose@example.com"},
                                             {"李四", "ls@example.com"}}));
  EXPECT_EQ(summary.repairedLines, 1u);
  EXPECT_NE(SummaryText(summary).find("1 行含有无法识别的字符，已替换"), std::string::npos) << SummaryText(summary);

  // A GBK file with one bad pair stays GBK.
  summary = ImportAddressText(list, Gbk("姓名,邮箱\r\n张三,zs@example.com\r\n") + "\xFF\xFF,bad@example.com\r\n" +
                                        Gbk("李四,ls@example.com\r\n王小明,w@example.com\r\n"));
  EXPECT_EQ(AsUtf8(list), (std::vector<Pair>{{"张三", "zs@example.com"}, {"??", "bad@example.com"},
                                             {"李四", "ls@example.com"}, {"王小明", "w@example.com"}}));
  EXPECT_EQ(summary.repairedLines, 1u);
}

}  // namespace
}  // namespace recipients
