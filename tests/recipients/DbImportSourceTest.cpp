/*
 * Checks DbSource against a SQLite file that the fixture builds through its own Qt connection. It
 * covers listing tables and columns, reading fields as code-page bytes, surfacing database errors
 * as DbError, replacing a TRecipientList with the rows read, and handling connection strings: the
 * password is left out of the reported string, and missing files, unusable strings, ODBC and data
 * link files are all exercised. Each test gets a fresh scratch folder and a Simplified Chinese
 * system setting. SetUp fills book.db and points source_ at it before the test body runs, and
 * ReadAll drains a query's DbRecords cursor into rows of strings.
 */
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "DbImportTestSupport.h"
#include "platform/System.h"
#include "recipients/DbSource.h"
#include "recipients/RecipientList.h"

namespace recipients {
namespace {

using testing::FixtureDb;
using testing::Gbk;
using testing::ScratchFolder;

class DbSourceSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opening the path through QSQLITE creates book.db, so every test finds the file present; only
    // the missing-file test uses a different name.
    FixtureDb db = FixtureDb::Sqlite(scratch_.Path(QStringLiteral("book.db")));
    db.Exec(QStringLiteral("CREATE TABLE Users (Id INTEGER PRIMARY KEY AUTOINCREMENT, UserName TEXT, Email TEXT)"));
    // The view keeps only rows whose Email contains "@" and is there so that TableNames must
    // report views as well as tables.
    db.Exec(QStringLiteral("CREATE VIEW Valid AS SELECT UserName, Email FROM Users WHERE Email LIKE '%@%'"));
    db.Exec(QStringLiteral("CREATE TABLE 通讯录 (姓名 TEXT, 邮件 TEXT, 备注 BLOB)"));
    // The four rows are a normal row, a NULL name, a NULL address and an address without "@"; the
    // tests below expect them back in this insertion order.
    db.Exec(QStringLiteral("INSERT INTO Users (UserName, Email) VALUES ('张三', 'zhang@example.cn'), "
                           "(NULL, 'li@example.cn'), ('王五', NULL), ('', 'no-at-sign')"));
    // A table whose table and column names are Chinese, plus a BLOB column, checks that
    // identifiers and non-text values survive the conversion to the code page.
    db.Exec(QStringLiteral("INSERT INTO 通讯录 VALUES ('李四', '李四@例子.cn', x'd5c5')"));
    // PathBytes gives the path as UTF-8 bytes; the connection string is set only here, and
    // DbSource opens it on first use.
    source_.SetConnectionString("Provider=SQLite;Data Source=" + scratch_.PathBytes(QStringLiteral("book.db")));
  }

  // Reads exactly `columns` fields from each row with Field(i), collecting rows until Next returns
  // false; a query that matches nothing gives an empty vector.
  std::vector<std::vector<std::string>> ReadAll(const std::string& statement, int columns) {
    DbRecords records = source_.Query(statement);
    std::vector<std::vector<std::string>> rows;
    while (records.Next()) {
      rows.emplace_back();
      for (int i = 0; i < columns; ++i) rows.back().push_back(records.Field(i));
    }
    return rows;
  }

  // Members are built in declaration order, so the Chinese system setting is in force before
  // scratch_ and source_ exist, and it is undone only after both are destroyed.
  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
  ScratchFolder scratch_;
  DbSource source_;
};

TEST_F(DbSourceSqliteTest, ListsTablesAndViewsButNoSystemTables) {
  const QStringList tables = source_.TableNames();
  EXPECT_TRUE(tables.contains(QStringLiteral("Users")));
  EXPECT_TRUE(tables.contains(QStringLiteral("Valid")));
  EXPECT_TRUE(tables.contains(QStringLiteral("通讯录")));
  // The AUTOINCREMENT key in SetUp makes SQLite keep its sqlite_sequence table, so a count of
  // exactly three shows that system tables are filtered out.
  EXPECT_EQ(tables.size(), 3) << tables.join(QLatin1Char(',')).toStdString();  // no sqlite_sequence
}

TEST_F(DbSourceSqliteTest, ListsColumnsInTheirOrderAndNothingForAMissingTable) {
  EXPECT_EQ(source_.FieldNames(QStringLiteral("Users")),
            QStringList({QStringLiteral("Id"), QStringLiteral("UserName"), QStringLiteral("Email")}));
  EXPECT_EQ(source_.FieldNames(QStringLiteral("通讯录")),
            QStringList({QStringLiteral("姓名"), QStringLiteral("邮件"), QStringLiteral("备注")}));
  EXPECT_EQ(source_.FieldNames(QStringLiteral("Valid")),
            QStringList({QStringLiteral("UserName"), QStringLiteral("Email")}));
  // A near-miss name, an empty name, a name holding "]" and an injection attempt must each give an
  // empty list rather than throw.
  for (const QString& missing : {QStringLiteral("User"), QStringLiteral(""), QStringLiteral("x]y"),
                                 QStringLiteral("Users\"; DROP TABLE Users; --")}) {
    EXPECT_TRUE(source_.FieldNames(missing).isEmpty()) << missing.toStdString();
  }
  // Asking for Users again after the injection attempt shows that the DROP TABLE text never ran.
  EXPECT_EQ(source_.FieldNames(QStringLiteral("Users")).size(), 3);
}

TEST_F(DbSourceSqliteTest, ReadsFieldsAsCodePageTextWithNullAsEmpty) {
  // The statement has the exact form BuildImportStatement produces when there is no condition,
  // trailing blank included.
  const auto rows = ReadAll("SELECT [UserName],[Email] FROM [Users] WHERE 1=1 ", 2);
  // A NULL field reads as "", the same as the empty UserName; the non-ASCII expectations are
  // code-page bytes, not UTF-8.
  const std::vector<std::vector<std::string>> expected = {
      {"\xd5\xc5\xc8\xfd", "zhang@example.cn"}, {"", "li@example.cn"}, {"\xcd\xf5\xce\xe5", ""}, {"", "no-at-sign"}};
  EXPECT_EQ(rows, expected);
  // The statement itself is passed as GBK bytes, so Query has to convert it from the code page
  // before SQLite parses the Chinese identifiers.
  const auto chinese = ReadAll(Gbk("SELECT [姓名],[邮件],[备注] FROM [通讯录] WHERE 1=1 "), 3);
  ASSERT_EQ(chinese.size(), 1u);
  // The BLOB column comes back as its stored bytes, unchanged, rather than being converted as
  // text.
  EXPECT_EQ(chinese[0], (std::vector<std::string>{"\xc0\xee\xcb\xc4", Gbk("李四@例子.cn"), "\xd5\xc5"}));
}

TEST_F(DbSourceSqliteTest, ProviderMessagesForStatementsTheDatabaseRejects) {
  // Each rejected statement must produce a DbError whose text contains SQLite's own message; the
  // third statement has a stray ")" after its condition.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SELECT [Email] FROM [Nobody] WHERE 1=1 ", "no such table: Nobody"},
      {"SELECT [Mail] FROM [Users] WHERE 1=1 ", "no such column: Mail"},
      {"SELECT [Email] FROM [Users] WHERE 1=1  AND Email like '%@%')", "syntax error"},
  };
  for (const auto& [statement, message] : cases) {
    try {
      source_.Query(statement);
      // Reached only when Query returned normally; an exception of any type other than DbError
      // escapes the loop and fails the test.
      ADD_FAILURE() << statement;
    } catch (const DbError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

// A name the code page cannot hold keeps its row ("?" for what does not
// fit) and is counted; such an address is refused; the reading goes on.
TEST_F(DbSourceSqliteTest, ValuesTheCodePageCannotHoldAreCountedNotFatal) {
  // A second fixture connection to the same file adds a table used only by this test.
  FixtureDb db = FixtureDb::Sqlite(scratch_.Path(QStringLiteral("book.db")));
  db.Exec(QStringLiteral("CREATE TABLE Mixed (Name TEXT, Email TEXT)"));
  db.Exec(QStringLiteral("INSERT INTO Mixed VALUES ('a', 'a@x.cn'), ('😀 smile', 'b@x.cn'), ('c', '😀@x.cn'), "
                         "('d', 'd@x.cn')"));
  TRecipientList list;
  DbRecords records = source_.Query("SELECT [Name],[Email] FROM [Mixed] WHERE 1=1 ");
  const ImportSummary summary = ReplaceListWithRecords(list, records, true);
  // The emoji in the name becomes "?", the row whose address holds an emoji is dropped, and the
  // kept rows are unchecked, with 0 and "" in their last two members.
  EXPECT_EQ(list.Rows(), (std::vector<TRecipientItem>{
                             {"a", "a@x.cn", false, 0, ""}, {"? smile", "b@x.cn", false, 0, ""}, {"d", "d@x.cn", false, 0, ""}}));
  EXPECT_EQ(SummaryText(summary),
            "导入 3 个地址，跳过 1 个无效地址、0 个重复地址。\n其中 1 个姓名含有本机代码页无法表示的字符，已显示为“?”");
  ASSERT_EQ(summary.refused.size(), 1u);
  EXPECT_EQ(summary.refused[0].line, 3u);
  // The refused text is the row's fields joined with a comma, and it keeps the character that the
  // code page could not hold.
  EXPECT_EQ(summary.TextOf(summary.refused[0]), "c,😀@x.cn");
}

TEST_F(DbSourceSqliteTest, ImportReplacesTheListWithNewUncheckedRowsSkippingNullAndInvalid) {
  TRecipientList list;
  // The old row is checked so the expectation below can show that it is replaced, not kept or
  // merged.
  list.Append("old", "old@x.cn");
  list.SetChecked(0, true);
  DbRecords records = source_.Query("SELECT [UserName],[Email] FROM [Users] WHERE 1=1 ");
  const ImportSummary summary = ReplaceListWithRecords(list, records, true);
  EXPECT_EQ(list.Rows(), (std::vector<TRecipientItem>{{"\xd5\xc5\xc8\xfd", "zhang@example.cn", false, 0, ""},
                                                      {"", "li@example.cn", false, 0, ""}}));
  // Of the four Users rows, the NULL address and "no-at-sign" are refused; the NULL name is
  // imported as "".
  EXPECT_EQ(SummaryText(summary), "导入 2 个地址，跳过 2 个无效地址、0 个重复地址");
  ASSERT_EQ(summary.refused.size(), 2u);
  EXPECT_EQ(summary.refused[0].line, 3u);
  // A NULL address gets its own reason, distinct from an address that is merely empty.
  EXPECT_STREQ(summary.refused[0].reason, "邮件地址为空（NULL）");
  // The refused row had an empty UserName, hence the leading comma.
  EXPECT_EQ(summary.TextOf(summary.refused[1]), ",no-at-sign");
}

TEST_F(DbSourceSqliteTest, ReportsTheStringWithoutItsPassword) {
  // This string has no Provider key, yet Quoting below reports SqliteBrackets, so a bare Data
  // Source is opened as SQLite.
  source_.SetConnectionString("Data Source=" + scratch_.PathBytes(QStringLiteral("book.db")) + ";Password=p");
  source_.Open();
  EXPECT_EQ(source_.ReportedString(), "Data Source=" + scratch_.PathBytes(QStringLiteral("book.db")));
  EXPECT_EQ(source_.Quoting(), IdentifierQuoting::SqliteBrackets);
}

// Plain SQLite would create a file on open; here Open must throw, leave no file behind, and leave
// the source closed.
TEST_F(DbSourceSqliteTest, AMissingFileIsAnErrorAndIsNotCreated) {
  const QString missing = scratch_.Path(QStringLiteral("nothing.db"));
  source_.SetConnectionString("Data Source=" + missing.toStdString());
  EXPECT_THROW(source_.Open(), DbError);
  EXPECT_FALSE(QFileInfo::exists(missing));
  EXPECT_FALSE(source_.IsOpen());
}

TEST_F(DbSourceSqliteTest, UnusableStringsFailOnEveryUse) {
  // The cases are an empty string, an unsupported provider, SQLite without a Data Source, and an
  // unclosed quote; no Open call comes first, so each use must fail on its own.
  for (const char* text : {"", "Provider=Oracle;Data Source=x", "Provider=SQLite", "Data Source=\"open"}) {
    source_.SetConnectionString(text);
    EXPECT_ANY_THROW(source_.TableNames()) << text;
    EXPECT_ANY_THROW(source_.FieldNames(QStringLiteral("Users"))) << text;
  }
}

TEST_F(DbSourceSqliteTest, OdbcHandsTheRestOfTheStringToTheDriverManager) {
  source_.SetConnectionString("Provider=ODBC;Driver={SQLite3};Database=" +
                              scratch_.PathBytes(QStringLiteral("book.db")));
  EXPECT_TRUE(source_.TableNames().contains(QStringLiteral("Users")));
  // An ODBC source of unknown kind gets the square brackets.
  EXPECT_EQ(source_.Quoting(), IdentifierQuoting::Brackets);
  // Through ODBC the same Chinese statement yields the same code-page bytes as the direct SQLite
  // provider.
  const auto rows = ReadAll(Gbk("SELECT [姓名],[邮件] FROM [通讯录] WHERE 1=1 "), 2);
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"\xc0\xee\xcb\xc4", Gbk("李四@例子.cn")}}));
}

TEST_F(DbSourceSqliteTest, ADataLinkFileStandsForItsString) {
  // DataLinks creates bulkmail/datalinks inside the temporary folder that ScratchFolder has set as
  // XDG_CONFIG_HOME.
  QFile link(scratch_.DataLinks() + QStringLiteral("/book.udl"));
  ASSERT_TRUE(link.open(QIODevice::WriteOnly));
  // The file ends in CRLF and carries a password; the reported string below must contain neither.
  link.write(QByteArray::fromStdString("Provider=SQLite;Data Source=" + scratch_.PathBytes(QStringLiteral("book.db")) +
                                       ";Password=kept-in-memory\r\n"));
  link.close();
  // Only the file name is given, so it is looked up in the data links folder.
  source_.SetConnectionString("FILE NAME=book.udl");
  EXPECT_TRUE(source_.TableNames().contains(QStringLiteral("Users")));
  EXPECT_EQ(source_.ReportedString(),
            "Provider=SQLite;Data Source=" + scratch_.PathBytes(QStringLiteral("book.db")));
}

}  // namespace
}  // namespace recipients
