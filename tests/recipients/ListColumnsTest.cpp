// A list from a table keeps every column besides the name and the address:
// as field names for the whole list and values per row, through imports,
// duplicates and removals, saving and reading back.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/FileReplacement.h"
#include "platform/System.h"
#include "recipients/AddressFiles.h"
#include "recipients/FileImport.h"
#include "recipients/RecipientList.h"
#include "recipients/RowStore.h"
#include "recipients/XlsxWorkbook.h"

namespace recipients {
namespace {

using Names = std::vector<std::string>;

// Converts UTF-8 literals to GBK bytes, the form in which the list stores names under the
// simplified Chinese system, as the name checks below compare against it.
std::string Gbk(const std::string& utf8) { return platform::CodePage::Get(platform::CodePage::Kind::Gbk).FromUtf8(utf8); }

std::string DataFile(const char* name) { return std::string(BULKMAIL_TEST_DATA_DIR) + "/" + name; }

// A row as the merge sees it: its address and its values.
struct Merged {
  std::string address;
  Names values;
  bool operator==(const Merged&) const = default;
};

// Lets gtest print a Merged when an EXPECT_EQ on rows fails, with the values separated by " | ".
std::ostream& operator<<(std::ostream& out, const Merged& row) {
  out << "{" << row.address;
  for (const std::string& value : row.values) out << " | " << value;
  return out << "}";
}

std::vector<Merged> MergedRows(const TRecipientList& list) {
  std::vector<Merged> rows;
  for (int i = 0; i < list.Count(); ++i) rows.push_back({std::string(list.Address(i)), list.Values(i)});
  return rows;
}

// chinese_ is declared before list_, so the simplified Chinese system is in place before the list
// exists and stays until after the list is destroyed.
class ListColumnsTest : public ::testing::Test {
 protected:
  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
  TRecipientList list_;
};

TEST_F(ListColumnsTest, TextTablesKeepEveryOtherColumn) {
  struct Case {
    const char* label;
    std::string text;
    Names fields;
    std::vector<Merged> rows;
  };
  const Case cases[] = {
      {"a header names the columns, in the file's order, around the mapped ones",
       "公司,姓名,邮箱,城市\r\n甲公司,张三,zs@x.cn,北京\r\n乙公司,李四,ls@x.cn,上海\r\n",
       {"公司", "城市"},
       {{"zs@x.cn", {"甲公司", "北京"}}, {"ls@x.cn", {"乙公司", "上海"}}}},
      {"without a header the columns are numbered by their place (no name column guessed from four)",
       "张三,zs@x.cn,1001,北京\n李四,ls@x.cn,1002,上海\n王五,ww@x.cn,1003,广州\n",
       {"列1", "列3", "列4"},
       {{"zs@x.cn", {"张三", "1001", "北京"}},
        {"ls@x.cn", {"李四", "1002", "上海"}},
        {"ww@x.cn", {"王五", "1003", "广州"}}}},
      {"blank and repeated header names get numbers; values are trimmed; short rows have fewer",
       "姓名,邮箱,,城市,城市\r\n张三,zs@x.cn, a ,北京,x\r\n王五,ww@x.cn,b,上海,y\r\n"
       "赵六,zl@x.cn,,,z\r\n李四,ls@x.cn\r\n",
       {"列3", "城市", "列5"},
       {{"zs@x.cn", {"a", "北京", "x"}},
        {"ww@x.cn", {"b", "上海", "y"}},
        {"zl@x.cn", {"", "", "z"}},
        {"ls@x.cn", {}}}},
      {"quoted values keep their commas and line breaks",
       "姓名,邮箱,备注\r\n张三,zs@x.cn,\"一, 二\r\n三\"\r\n",
       {"备注"},
       {{"zs@x.cn", {"一, 二\r\n三"}}}},
      {"a duplicate's values go with it, the first row's stay",
       "姓名,邮箱,编号\r\n张三,zs@x.cn,1\r\n张三,ZS@x.cn,2\r\n李四,ls@x.cn,3\r\n",
       {"编号"},
       {{"zs@x.cn", {"1"}}, {"ls@x.cn", {"3"}}}},
      {"an address list has no other columns", "a@x.cn\r\nb@x.cn\r\n", {}, {{"a@x.cn", {}}, {"b@x.cn", {}}}},
  };
  // The one list_ is reused by every case; each import replaces both the rows and the field names
  // of the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ImportAddressText(list_, c.text);
    EXPECT_EQ(list_.FieldNames(), c.fields);
    EXPECT_EQ(MergedRows(list_), c.rows);
  }
}

TEST_F(ListColumnsTest, WorkbooksKeepEveryOtherColumn) {
  const XlsxWorkbook book = XlsxWorkbook::Open(DataFile("recipients.xlsx"));
  const std::vector<TableRow> rows = book.ReadSheet(0);
  // With the third field true, the leftover columns keep the header's names; with it false below,
  // the leftover first column is named by its one-based place, 列1.
  RunTableImport(rows, {0, 1, true}, list_);
  EXPECT_EQ(list_.FieldNames(), (Names{"编号", "城市"}));
  EXPECT_EQ(MergedRows(list_), (std::vector<Merged>{{"zhangsan@example.com", {"1001", "北京"}},
                                                     {"lisi@example.com", {"1002", "上海"}},
                                                     {"wangxm@example.com", {"13800138000", "北京"}}}));

  const XlsxWorkbook customers = XlsxWorkbook::Open(DataFile("customers.xlsx"));
  RunTableImport(customers.ReadSheet(1), {1, 2, false}, list_);
  EXPECT_EQ(list_.FieldNames(), (Names{"列1"}));
  EXPECT_EQ(MergedRows(list_),
            (std::vector<Merged>{{"zhaoliu@example.com", {"1"}}, {"qianqi@example.com", {"2"}}}));
}

TEST_F(ListColumnsTest, ValuesFollowTheirRowsThroughEditsAndRemovals) {
  ImportAddressText(list_, "姓名,邮箱,编号\r\n一,a@x.cn,1\r\n二,b@x.cn,2\r\n三,c@x.cn,3\r\n四,d@x.cn,4\r\n");
  // Values are tied to rows, not positions: renaming row 0 and readdressing row 3 keep their
  // values, removing row 1 shifts the rest up with theirs, and an appended row has none.
  list_.SetName(0, Gbk("新名"));
  list_.SetAddress(3, "dd@x.cn");
  list_.RemoveRows({1});
  list_.Append("", "e@x.cn");
  EXPECT_EQ(MergedRows(list_), (std::vector<Merged>{
                                   {"a@x.cn", {"1"}}, {"c@x.cn", {"3"}}, {"dd@x.cn", {"4"}}, {"e@x.cn", {}}}));
  EXPECT_EQ(list_.Row(0).name, Gbk("新名"));
  EXPECT_EQ(list_.Row(2).values, (Names{"4"}));
  // A new list without columns forgets the old ones.
  ImportAddressText(list_, "f@x.cn\r\n");
  EXPECT_TRUE(list_.FieldNames().empty());
  // The model's column count falls back to the fixed columns once the fields are gone.
  EXPECT_EQ(list_.columnCount(), TRecipientList::kColumnCount);
}

TEST_F(ListColumnsTest, StoreKeepsLongAndEmptyValuesApart) {
  RowStore store;
  // A value longer than 65535 bytes must come back whole.
  const std::string longValue(70000, 'x');
  store.Append("n", "a@x.cn");
  store.Append("m", "b@x.cn");
  // Trailing empty values are not kept (Values(1) has two entries) while the leading empty one is,
  // and the rows appended before and after stay without values.
  store.SetValues(1, {"", longValue, "", ""});
  store.Append("o", "c@x.cn");
  EXPECT_TRUE(store.Values(0).empty());
  EXPECT_EQ(store.Values(1), (Names{"", longValue}));
  EXPECT_EQ(store.Value(1, 1), longValue);
  // Asking past the stored values gives an empty string rather than failing.
  EXPECT_EQ(store.Value(1, 5), "");
  EXPECT_TRUE(store.Values(2).empty());
}

TEST_F(ListColumnsTest, TheModelShowsTheColumnsAfterTheResult) {
  ImportAddressText(list_, "姓名,邮箱,公司\r\n张三,zs@x.cn,甲公司\r\n");
  // One extra field adds exactly one model column, at index kColumnCount, after the fixed columns.
  ASSERT_EQ(list_.columnCount(), TRecipientList::kColumnCount + 1);
  EXPECT_EQ(list_.headerData(TRecipientList::kResultColumn, Qt::Horizontal).toString(), QStringLiteral("结果"));
  EXPECT_EQ(list_.headerData(TRecipientList::kColumnCount, Qt::Horizontal).toString(), QStringLiteral("公司"));
  EXPECT_EQ(list_.data(list_.index(0, TRecipientList::kColumnCount)).toString(), QStringLiteral("甲公司"));
  // No model column exists past the last field.
  EXPECT_FALSE(list_.index(0, TRecipientList::kColumnCount + 1).isValid());
}

class SavedListTest : public ListColumnsTest {
 protected:
  // Files go into a fresh temporary folder that is removed with the fixture.
  std::string Path(const char* name) const { return folder_.filePath(QString::fromUtf8(name)).toStdString(); }
  QTemporaryDir folder_;
};

TEST_F(SavedListTest, AListWithColumnsIsSavedAsATableAndReadsBackTheSame) {
  // The source puts the address first and exercises quoting: a comma inside quotes, doubled
  // quotes, a line break, a blank-only value and an always-empty column that must still survive as
  // a field.
  ImportAddressText(list_,
                    "邮箱,姓名,公司,备注,空\r\n"
                    "zs@x.cn,张三,\"甲, 乙\",\"说\"\"好\"\"\",\r\n"
                    "ls@x.cn,,丙,\"两\r\n行\",\r\n"
                    "ww@x.cn,王五,,  ,\r\n");
  const std::vector<Merged> before = MergedRows(list_);
  const Names fields = list_.FieldNames();
  const std::vector<TRecipientItem> items = list_.Rows();
  ASSERT_EQ(fields, (Names{"公司", "备注", "空"}));
  WriteListFile(Path("list.csv"), list_);
  const std::string saved = platform::ReadWholeFile(Path("list.csv"));
  // The saved table starts with the UTF-8 byte order mark.
  EXPECT_EQ(saved.substr(0, 3), "\xEF\xBB\xBF");
  // After the mark, the header line puts the name column first, then the address column under the
  // heading 邮件地址, then the fields in their order.
  EXPECT_EQ(saved.substr(3, saved.find("\r\n") - 3), "姓名,邮件地址,公司,备注,空");

  TRecipientList back;
  // Reading the saved bytes back must give the same fields, rows and names as the list that was
  // saved.
  ImportAddressText(back, saved);
  EXPECT_EQ(back.FieldNames(), fields);
  EXPECT_EQ(MergedRows(back), before);
  ASSERT_EQ(back.Count(), list_.Count());
  for (int i = 0; i < back.Count(); ++i) EXPECT_EQ(back.Row(i).name, items[static_cast<size_t>(i)].name);
}

TEST_F(SavedListTest, AListWithoutColumnsKeepsTheAddressLineFile) {
  list_.Append(Gbk("张三"), "zs@x.cn");
  list_.Append("", "ls@x.cn");
  WriteListFile(Path("list.ydb"), list_);
  // Without fields the list is written as GBK name<|>address lines ending in CRLF; an empty name
  // leaves the line starting with the separator.
  EXPECT_EQ(platform::ReadWholeFile(Path("list.ydb")), Gbk("张三") + "<|>zs@x.cn\r\n<|>ls@x.cn\r\n");

  // A list file written before lists had columns reads as it always did.
  TRecipientList back;
  // Lines in that older form still import with their names and no fields.
  ImportAddressText(back, Gbk("张三") + "<|>zs@x.cn\r\n" + Gbk("李四") + "<|>ls@x.cn\r\n");
  EXPECT_TRUE(back.FieldNames().empty());
  EXPECT_EQ(back.Row(1).name, Gbk("李四"));
  EXPECT_EQ(back.Row(1).address, "ls@x.cn");
}

}  // namespace
}  // namespace recipients
