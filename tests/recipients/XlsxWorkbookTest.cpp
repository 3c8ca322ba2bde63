/*
 * Checks that XlsxWorkbook opens .xlsx files, names their sheets and returns each sheet's cells as
 * text rows with line numbers. It also checks that those rows import through GuessColumns and
 * RunTableImport into a TRecipientList with the Chinese summary, and that paths that are no
 * workbook fail at Open with a FileError naming the file. The helpers match those of the .xls
 * tests, so both readers are judged on rows of the same shape.
 */
#include "recipients/XlsxWorkbook.h"

#include <QTemporaryDir>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/System.h"
#include "recipients/AddressFiles.h"
#include "recipients/RecipientList.h"

namespace recipients {
namespace {

// Joins the build-defined data directory with the file name.
std::string DataFile(const char* name) { return std::string(BULKMAIL_TEST_DATA_DIR) + "/" + name; }

using Fields = std::vector<std::string>;

// Drops line numbers so a sheet compares as plain fields.
std::vector<Fields> FieldsOf(const std::vector<TableRow>& rows) {
  std::vector<Fields> fields;
  for (const TableRow& row : rows) fields.push_back(row.Fields());
  return fields;
}

TEST(XlsxWorkbook, ReadsSharedStringsAndNumbersAsText) {
  const XlsxWorkbook book = XlsxWorkbook::Open(DataFile("recipients.xlsx"));
  EXPECT_EQ(book.SheetNames().size(), 1u);
  // The 13800138000 cell must read as its plain digits.
  const std::vector<TableRow> rows = book.ReadSheet(0);
  EXPECT_EQ(FieldsOf(rows), (std::vector<Fields>{
                                {"姓名", "邮箱", "编号", "城市"},
                                {"张三", "zhangsan@example.com", "1001", "北京"},
                                {"李四", "lisi@example.com", "1002", "上海"},
                                {"王小明", "wangxm@example.com", "13800138000", "北京"},
                                {"张三", "ZHANGSAN@example.com", "1004", "广州"},
                                {"坏地址", "bad@@example..com", "1005", "深圳"},
                            }));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[5].line, 6u);
}

TEST(XlsxWorkbook, EverySheetByItsName) {
  const XlsxWorkbook book = XlsxWorkbook::Open(DataFile("customers.xlsx"));
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"说明", "客户"}));
  // Sheets are read by zero-based index in workbook order.
  EXPECT_EQ(FieldsOf(book.ReadSheet(0)), (std::vector<Fields>{{"客户名单见下一页"}}));
  EXPECT_EQ(FieldsOf(book.ReadSheet(1)), (std::vector<Fields>{{"1", "赵六", "zhaoliu@example.com"},
                                                              {"2", "钱七", "qianqi@example.com"}}));
}

TEST(XlsxWorkbook, ImportWithTheGuessedColumnsGivesCheckedRowsAndTheSummary) {
  platform::ScopedSystem chinese(platform::ScopedSystem::SimplifiedChinese());
  const XlsxWorkbook book = XlsxWorkbook::Open(DataFile("recipients.xlsx"));
  const std::vector<TableRow> rows = book.ReadSheet(0);
  std::vector<std::vector<std::string>> first;
  for (const TableRow& row : rows) first.push_back(row.Fields());
  const ColumnGuess guess = GuessColumns(first);
  EXPECT_TRUE(guess.obvious);
  TRecipientList list;
  // Of five data rows, the ZHANGSAN duplicate and the bad@@ address are skipped, leaving three, so
  // Row(2) is the third kept row, 王小明.
  const ImportSummary summary = RunTableImport(rows, guess.mapping, list);
  const auto& gbk = platform::CodePage::Get(platform::CodePage::Kind::Gbk);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Row(2).name, gbk.FromUtf8("王小明"));
  EXPECT_EQ(list.Row(2).address, "wangxm@example.com");
  EXPECT_EQ(SummaryText(summary), "导入 3 个地址，跳过 1 个无效地址、1 个重复地址");
  ASSERT_EQ(summary.refused.size(), 1u);
  EXPECT_EQ(summary.refused[0].line, 6u);
}

TEST(XlsxWorkbook, FilesThatAreNoWorkbookAreRefusedInChinese) {
  QTemporaryDir dir;
  const std::string notZip = dir.filePath(QStringLiteral("a.xlsx")).toStdString();
  std::ofstream(notZip) << "just text";
  const std::string csv = DataFile("recipients.csv");
  // Text, a CSV file and a missing path must all fail at Open itself, before any sheet is read;
  // the sentence checked omits the .xls suffix.
  for (const std::string& path : {notZip, csv, dir.filePath(QStringLiteral("missing.xlsx")).toStdString()}) {
    try {
      XlsxWorkbook::Open(path);
      ADD_FAILURE() << path << ": no error";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find("不是可以读取的 Excel 工作簿"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace recipients
