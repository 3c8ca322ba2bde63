#include "recipients/XlsWorkbook.h"

#include <QTemporaryDir>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/System.h"
#include "recipients/AddressFiles.h"
#include "recipients/RecipientList.h"

namespace recipients {
namespace {

std::string DataFile(const char* name) { return std::string(BULKMAIL_TEST_DATA_DIR) + "/" + name; }

using Fields = std::vector<std::string>;

std::vector<Fields> FieldsOf(const std::vector<TableRow>& rows) {
  std::vector<Fields> fields;
  for (const TableRow& row : rows) fields.push_back(row.Fields());
  return fields;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// members.xls was written by LibreOffice from members.csv beside it.
TEST(XlsWorkbook, ReadsSharedStringsNumbersAndEmptyCellsAsText) {
  EXPECT_TRUE(XlsWorkbook::LooksLikeXls(Slurp(DataFile("members.xls"))));
  const XlsWorkbook book = XlsWorkbook::Open(DataFile("members.xls"));
  EXPECT_EQ(book.SheetNames().size(), 1u);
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
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"说明", "客户"}));
  EXPECT_EQ(FieldsOf(book.ReadSheet(1)), (std::vector<Fields>{{"1", "赵六", "zhaoliu@example.com"},
                                                             {"2", "钱七", "qianqi@example.com"}}));
  EXPECT_EQ(FieldsOf(book.ReadSheet(0)), (std::vector<Fields>{{"客户名单见下一页"}}));
  EXPECT_THROW(book.ReadSheet(2), FileError);
}

TEST(XlsWorkbook, ImportWithTheGuessedColumnsFindsTheHeader) {
  platform::ScopedSystem chinese(platform::ScopedSystem::SimplifiedChinese());
  const XlsWorkbook book = XlsWorkbook::Open(DataFile("members.xls"));
  const std::vector<TableRow> rows = book.ReadSheet(0);
  std::vector<std::vector<std::string>> first;
  for (const TableRow& row : rows) first.push_back(row.Fields());
  const ColumnGuess guess = GuessColumns(first);
  EXPECT_TRUE(guess.obvious);
  EXPECT_TRUE(guess.mapping.headerRow);
  TRecipientList list;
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
  const auto file = [&dir](const char* name, const std::string& bytes) {
    const std::string path = dir.filePath(QString::fromUtf8(name)).toStdString();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  const std::string signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  const std::string real = Slurp(DataFile("members.xls"));
  std::string scrambled = real;
  for (size_t i = 512; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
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
      for (size_t sheet = 0; sheet < book.SheetNames().size(); ++sheet) book.ReadSheet(sheet);
      ADD_FAILURE() << path << ": no error";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find("不是可以读取的 Excel 工作簿（.xls）"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  // Damage inside the workbook may be refused or read as odd cells.
  try {
    const XlsWorkbook book = XlsWorkbook::Open(file("scrambled.xls", scrambled));
    for (size_t sheet = 0; sheet < book.SheetNames().size(); ++sheet) book.ReadSheet(sheet);
  } catch (const FileError&) {
  }
}

}  // namespace
}  // namespace recipients
