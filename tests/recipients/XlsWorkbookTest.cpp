/*
 * Checks that XlsWorkbook opens legacy Excel files, lists their sheet names and returns each
 * sheet's cells as text TableRows numbered by spreadsheet line. It also checks that those rows
 * import through GuessColumns and RunTableImport into a TRecipientList. Files that are not
 * workbooks must end in a FileError whose message has the Chinese sentence and the path, and the
 * process must keep reading other files afterwards. The last two tests build streams directly with
 * AppendName, AppendRow and AppendDone, and ReadFrames must either return them intact or throw
 * FrameError.
 */
#include "recipients/XlsWorkbook.h"

#include <QTemporaryDir>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/System.h"
#include "recipients/AddressFiles.h"
#include "recipients/RecipientList.h"
#include "recipients/XlsFrames.h"

namespace recipients {
namespace {

// Joins the build-defined data directory with a file name, so "members.xls" becomes that directory
// plus "/members.xls".
std::string DataFile(const char* name) { return std::string(BULKMAIL_TEST_DATA_DIR) + "/" + name; }

using Fields = std::vector<std::string>;

// Keeps only each row's text and drops its line number, so a whole sheet compares in one
// EXPECT_EQ.
std::vector<Fields> FieldsOf(const std::vector<TableRow>& rows) {
  std::vector<Fields> fields;
  for (const TableRow& row : rows) fields.push_back(row.Fields());
  return fields;
}

// Reads in binary mode so no byte is translated; a path that cannot be opened gives an empty
// string, not an error.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// members.xls was written by LibreOffice from members.csv beside it.
TEST(XlsWorkbook, ReadsSharedStringsNumbersAndEmptyCellsAsText) {
  // LooksLikeXls judges the file's bytes, not its path, so it is given the slurped content.
  EXPECT_TRUE(XlsWorkbook::LooksLikeXls(Slurp(DataFile("members.xls"))));
  const XlsWorkbook book = XlsWorkbook::Open(DataFile("members.xls"));
  EXPECT_EQ(book.SheetNames().size(), 1u);
  // A leading empty cell comes back as an empty field, as in the noname row, while the 李四 row ends
  // after three fields; 13800138000 and 2.5 come back as their written digits.
  const std::vector<TableRow> rows = book.ReadSheet(0);
  EXPECT_EQ(FieldsOf(rows), (std::vector<Fields>{
                                {"姓名", "邮箱", "电话", "备注"},
                                {"张三", "zhangsan@example.com", "13800138000", "北京"},
                                {"李四", "lisi@example.com", "1002"},
                                {"", "noname@example.com", "1003", "无姓名"},
                                {"王小明", "WANGXM@example.com", "2.5", "上海"},
                                {"张三", "ZhangSan@Example.com", "1005", "重复"},
                                {"坏地址", "bad@@example..com", "1006", "深圳"},
                            }));
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].line, 1u);
  EXPECT_EQ(rows[6].line, 7u);
}

TEST(XlsWorkbook, EverySheetByItsName) {
  const XlsWorkbook book = XlsWorkbook::Open(DataFile("customers.xls"));
  // Names come back in workbook order and ReadSheet takes a zero-based index into them; reading
  // sheet 1 before sheet 0 shows the order of reads does not matter.
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"说明", "客户"}));
  EXPECT_EQ(FieldsOf(book.ReadSheet(1)), (std::vector<Fields>{{"1", "赵六", "zhaoliu@example.com"},
                                                             {"2", "钱七", "qianqi@example.com"}}));
  EXPECT_EQ(FieldsOf(book.ReadSheet(0)), (std::vector<Fields>{{"客户名单见下一页"}}));
  // Index 2 is one past the two sheets and must throw rather than return an empty sheet.
  EXPECT_THROW(book.ReadSheet(2), FileError);
}

TEST(XlsWorkbook, ImportWithTheGuessedColumnsFindsTheHeader) {
  // Under this scoped system, imported names are expected as GBK bytes, while addresses and extra
  // fields stay as read.
  platform::ScopedSystem chinese(platform::ScopedSystem::SimplifiedChinese());
  const XlsWorkbook book = XlsWorkbook::Open(DataFile("members.xls"));
  const std::vector<TableRow> rows = book.ReadSheet(0);
  std::vector<std::vector<std::string>> first;
  for (const TableRow& row : rows) first.push_back(row.Fields());
  // The guess sees every row, header included, and must be obvious and must mark the first row as
  // a header.
  const ColumnGuess guess = GuessColumns(first);
  EXPECT_TRUE(guess.obvious);
  EXPECT_TRUE(guess.mapping.headerRow);
  TRecipientList list;
  // Of six data rows, the 张三 row whose address differs only in letter case counts as a duplicate
  // and the bad@@ row as invalid, leaving four; the nameless row is imported with an empty name.
  const ImportSummary summary = RunTableImport(rows, guess.mapping, list);
  const auto& gbk = platform::CodePage::Get(platform::CodePage::Kind::Gbk);
  const std::vector<TRecipientItem> expected = {
      {gbk.FromUtf8("张三"), "zhangsan@example.com", false, 0, {}, {"13800138000", "北京"}},
      {gbk.FromUtf8("李四"), "lisi@example.com", false, 0, {}, {"1002"}},
      {"", "noname@example.com", false, 0, {}, {"1003", "无姓名"}},
      {gbk.FromUtf8("王小明"), "WANGXM@example.com", false, 0, {}, {"2.5", "上海"}}};
  EXPECT_EQ(list.Rows(), expected);
  EXPECT_EQ(SummaryText(summary), "导入 4 个地址，跳过 1 个无效地址、1 个重复地址");
  ASSERT_EQ(summary.refused.size(), 1u);
  EXPECT_EQ(summary.refused[0].line, 7u);
}

// Files that only look like a workbook, or not even that: a Chinese error
// that names the file, never a crash.
TEST(XlsWorkbook, FilesThatAreNoWorkbookAreRefusedInChinese) {
  QTemporaryDir dir;
  // Writes the given bytes to a named file in the temporary directory and returns its path.
  const auto file = [&dir](const char* name, const std::string& bytes) {
    const std::string path = dir.filePath(QString::fromUtf8(name)).toStdString();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  const std::string signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  const std::string real = Slurp(DataFile("members.xls"));
  std::string scrambled = real;
  // XORs every seventh byte with 0x5A from offset 512 on, so bytes 512, 519, 526 and so on change
  // and the first 512 stay as written.
  for (size_t i = 512; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
  // Text, an empty file, the signature padded with zeros to 512 bytes, the first third of a real
  // workbook, an .xlsx and a path that does not exist.
  const std::string refused[] = {
      file("text.xls", "姓名,邮箱\n张三,zs@example.com\n"),
      file("empty.xls", ""),
      file("header only.xls", signature + std::string(504, '\0')),
      file("cut short.xls", real.substr(0, real.size() / 3)),
      DataFile("recipients.xlsx"),
      dir.filePath(QStringLiteral("missing.xls")).toStdString(),
  };
  for (const std::string& path : refused) {
    try {
      const XlsWorkbook book = XlsWorkbook::Open(path);
      // Every sheet is read too, because some damage may only show when a sheet is read rather
      // than at Open.
      for (size_t sheet = 0; sheet < book.SheetNames().size(); ++sheet) book.ReadSheet(sheet);
      ADD_FAILURE() << path << ": no error";
    } catch (const FileError& e) {
      // Both the fixed sentence and the whole path must be in what(), so the message tells which
      // file failed.
      EXPECT_NE(std::string(e.what()).find("不是可以读取的 Excel 工作簿（.xls）"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  // Damage inside the workbook may be refused or read as odd cells.
  try {
    // No expectation: reading or a FileError both pass, while any other exception fails the test.
    const XlsWorkbook book = XlsWorkbook::Open(file("scrambled.xls", scrambled));
    for (size_t sheet = 0; sheet < book.SheetNames().size(); ++sheet) book.ReadSheet(sheet);
  } catch (const FileError&) {
  }
}

// libfreexl hands iconv a length past its stack buffer on this file (kept
// from fuzzing). Where the overrun is fatal (the sanitizer build, see
// fuzz/xls_damaged_file_check) the reading process dies and the file is
// called damaged; here iconv stops at the first bad byte and the file is
// refused. Either way the sentence names the file, and this process goes
// on to read the next workbook.
TEST(XlsWorkbook, FileThatOverrunsTheReaderIsRefusedAndTheProcessCarriesOn) {
  const platform::ScopedSystem chinese(platform::ScopedSystem::SimplifiedChinese());
  QTemporaryDir dir;
  // A Chinese file name checks that the path reaches the message unchanged.
  const std::string path = dir.filePath(QStringLiteral("损坏的名单.xls")).toStdString();
  std::ofstream(path, std::ios::binary)
      << Slurp(BULKMAIL_TEST_SOURCE_DIR "/../../fuzz/crashes/xls_workbook/freexl_iconv_stack_overflow");
  try {
    const XlsWorkbook book = XlsWorkbook::Open(path);
    TRecipientList list;
    for (size_t sheet = 0; sheet < book.SheetNames().size(); ++sheet) {
      // An empty ColumnMapping is enough, since only reading every sheet through to the end
      // matters here.
      RunTableImport(book.ReadSheet(sheet), ColumnMapping{}, list);
    }
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    const std::string text = e.what();
    // The first form must match in full; the second only needs to contain the quoted path and the
    // sentence.
    EXPECT_TRUE(text == "无法读取“" + path + "”：文件已损坏" ||
                text.find("“" + path + "”不是可以读取的 Excel 工作簿") != std::string::npos)
        << text;
  }
  // A good workbook read afterwards in the same process must still give all seven rows.
  EXPECT_EQ(FieldsOf(XlsWorkbook::Open(DataFile("members.xls")).ReadSheet(0)).size(), 7u);
}

TEST(XlsFrames, RowsAndNamesComeBackAsSent) {
  TableRow row;
  row.line = 7;
  row.Set(0, "张三");
  // The NUL inside the text is carried by length and must not cut the field.
  row.Set(3, std::string("a\0b", 3));
  // Column 65535 must round-trip; 65536 is refused in the next test.
  row.Set(65535, "z");
  std::string frames;
  xls::AppendName(frames, "名单");
  xls::AppendRow(frames, row);
  xls::AppendDone(frames);
  const xls::Reading reading = xls::ReadFrames(frames);
  EXPECT_EQ(reading.names, std::vector<std::string>{"名单"});
  ASSERT_EQ(reading.rows.size(), 1u);
  EXPECT_EQ(reading.rows[0].line, 7u);
  // Only the three columns set come back, so the row is sparse and Field looks up by column
  // number, not by position.
  ASSERT_EQ(reading.rows[0].cells.size(), 3u);
  EXPECT_EQ(reading.rows[0].Field(3), std::string_view("a\0b", 3));
  EXPECT_EQ(reading.rows[0].Field(65535), "z");
  EXPECT_TRUE(reading.refusal.empty());
}

// What a child that died halfway or wrote nonsense leaves behind.
TEST(XlsFrames, StreamsThatAreNotWholeAreRefused) {
  // Pushes cells straight into cells, bypassing Set, so the stream can carry columns out of order
  // or repeated.
  const auto row = [](std::initializer_list<std::pair<size_t, const char*>> cells) {
    TableRow r;
    r.line = 1;
    for (const auto& [column, text] : cells) r.cells.push_back({column, text});
    std::string out;
    xls::AppendRow(out, r);
    return out;
  };
  std::string whole;
  xls::AppendName(whole, "Sheet1");
  std::string done;
  xls::AppendDone(done);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each stream must throw: it is missing its end, cut short, has bytes after the end, an unknown
  // kind, a length past the end, bad columns, or an R frame too short for its row number.
  const Case cases[] = {
      {"nothing", ""},
      {"no end", whole},
      {"cut inside a frame", (whole + done).substr(0, whole.size() - 2)},
      {"cut inside a length", whole.substr(0, 3)},
      {"bytes after the end", whole + done + "N"},
      {"unknown kind", "X" + std::string(4, '\0') + done},
      {"length past the end", std::string("N\xff\xff\xff\x7f", 5) + done},
      {"column out of order", row({{3, "a"}, {2, "b"}}) + done},
      {"column twice", row({{3, "a"}, {3, "b"}}) + done},
      {"column past the last", row({{65536, "a"}}) + done},
      {"row without its number", std::string("R\2\0\0\0xx", 7) + done},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(xls::ReadFrames(c.bytes), xls::FrameError) << c.what;
  }
}

}  // namespace
}  // namespace recipients
