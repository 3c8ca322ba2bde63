/*
 * Runs the import dialog against a live PostgreSQL server named by BULKMAIL_PG_CONNECTION; tests
 * are skipped when it is unset and fail when CI is set. SetUp creates two tables for each test: a
 * users table with Chinese, NULL and internationalised values, and a table whose own name and
 * column name contain a quote and a bracket. Tests connect through ConnectWith and choose the
 * table, name and e-mail fields with Combo(1) to Combo(3). They then check the summary text, the
 * list rows and the refresh count provided by ImportDialogTest.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>

#include <gtest/gtest.h>

#include "DbImportTestSupport.h"
#include "ModalAnswer.h"
#include "app/recipients/ConnectionEditor.h"
#include "app/recipients/DbImportDialog.h"
#include "recipients/RecipientList.h"

// The import against a real PostgreSQL server on loopback. scripts/test.sh
// starts it with scripts/start-postgres.sh, which gives the connection string
// in BULKMAIL_PG_CONNECTION.

namespace recipients {
namespace {

using testing::AnswerNextModal;
using testing::FixtureDb;

class DbImportPostgresTest : public testing::ImportDialogTest {
 protected:
  void SetUp() override {
    pgString_ = qEnvironmentVariable("BULKMAIL_PG_CONNECTION").toStdString();
    if (pgString_.empty()) {
      if (!qEnvironmentVariableIsEmpty("CI")) {
        // A fatal failure in SetUp returns from it, and gtest then skips the test body.
        FAIL() << "BULKMAIL_PG_CONNECTION is not set: run the tests through scripts/test.sh, which starts PostgreSQL";
      }
      std::fprintf(stderr,
                   "\n*** SKIPPED: PostgreSQL is not running for this shell. Start it with\n"
                   "***   eval \"$(bash scripts/start-postgres.sh)\"\n\n");
      GTEST_SKIP() << "BULKMAIL_PG_CONNECTION is not set";
    }
    // Each test has tables of its own: the tests may run side by side.
    prefix_ = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).toLower();
    fixtureSource_.SetConnectionString(pgString_);
    fixture_ = std::make_unique<FixtureDb>(fixtureSource_.Database());
    // Tables left by an earlier run are dropped first. The doubled quote stands for one literal
    // quote, so the table is named <prefix>_we"ird].
    Exec(QStringLiteral("DROP TABLE IF EXISTS %1_users, \"%1_we\"\"ird]\""));
    Exec(QStringLiteral("CREATE TABLE %1_users (id serial PRIMARY KEY, 姓名 text, email text)"));
    // Four rows: one with a NULL name, one with a NULL e-mail, and one whose address has a
    // non-ASCII user part and domain.
    Exec(QStringLiteral("INSERT INTO %1_users (姓名, email) VALUES ('张三', 'zs@example.cn'), (NULL, 'li@example.cn'), "
                        "('王五', NULL), ('赵六', '赵六@例子.cn')"));
    Exec(QStringLiteral("CREATE TABLE \"%1_we\"\"ird]\" (\"e]\"\"mail\" text)"));
    Exec(QStringLiteral("INSERT INTO \"%1_we\"\"ird]\" VALUES ('odd@example.cn')"));
    OpenDialog();
  }

  // arg replaces every %1, so one prefix fills all the places in a statement.
  void Exec(const QString& sql) { fixture_->Exec(sql.arg(prefix_)); }
  QString Name(const char* suffix) const { return prefix_ + QLatin1String(suffix); }
  // The answer is registered before the action runs. The box must carry the Critical icon, and an
  // empty string comes back when no box appears.
  QString ErrorBoxTextOf(const std::function<void()>& action) {
    QString text;
    AnswerNextModal<QMessageBox>([&text](QMessageBox* box) {
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
      text = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    action();
    return text;
  }

  std::string pgString_;
  QString prefix_;
  DbSource fixtureSource_;
  std::unique_ptr<FixtureDb> fixture_;
};

// The connection field must not show a password after connecting. Four rows give three imports and
// one skip, the row with the NULL e-mail. The row with the NULL name comes back with an empty
// name.
TEST_F(DbImportPostgresTest, ImportsChineseRowsThroughTheDialog) {
  ConnectWith(pgString_);
  EXPECT_EQ(dialog_->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text().toStdString().find("Password"),
            std::string::npos);
  EXPECT_TRUE(Items(1).contains(Name("_users")));
  Combo(1)->setEditText(Name("_users"));
  EXPECT_EQ(Items(2), QStringList({QStringLiteral("id"), QStringLiteral("姓名"), QStringLiteral("email")}));
  Combo(2)->setEditText(QStringLiteral("姓名"));
  Combo(3)->setEditText(QStringLiteral("email"));
  // A user part beyond ASCII and an international domain are taken; the
  // row goes out where the server offers SMTPUTF8.
  EXPECT_EQ(ImportAnsweringSummary(), QStringLiteral("导入 3 个地址，跳过 1 个无效地址、0 个重复地址"));
  EXPECT_EQ(ListRows(), (Rows{{"\xd5\xc5\xc8\xfd", "zs@example.cn"},
                              {"", "li@example.cn"},
                              {"\xd5\xd4\xc1\xf9", "\xd5\xd4\xc1\xf9@\xc0\xfd\xd7\xd3.cn"}}));
  // A successful import hides the dialog and refreshes the list exactly once.
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(countRefreshes_, 1);
}

// Both the table name and the column name are listed raw, with their quote and bracket, and the
// dialog quotes them for PostgreSQL itself. In the second import, id > 1 drops 张三, and LIKE drops
// 王五, whose e-mail is NULL, which leaves rows 2 and 4.
TEST_F(DbImportPostgresTest, QuotesNamesItsOwnWayAndRunsTheCondition) {
  ConnectWith(pgString_);
  const QString weird = Name("_we\"ird]");
  EXPECT_TRUE(Items(1).contains(weird));
  Combo(1)->setEditText(weird);
  EXPECT_EQ(Items(3), QStringList({QStringLiteral("e]\"mail")}));
  Combo(3)->setEditText(QStringLiteral("e]\"mail"));
  ImportAnsweringSummary();
  EXPECT_EQ(ListRows(), (Rows{{"", "odd@example.cn"}}));

  dialog_->ShowOrRaise();
  Combo(1)->setEditText(Name("_users"));
  Combo(2)->setEditText(QString());
  Combo(3)->setEditText(QStringLiteral("email"));
  dialog_->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->setPlainText(QStringLiteral("email LIKE '%@%'\nAND id > 1"));
  ImportAnsweringSummary();
  // 赵六@例子.cn is one address too: an international domain, a user part
  // the server must take as SMTPUTF8.
  EXPECT_EQ(ListRows(), (Rows{{"", "li@example.cn"}, {"", testing::Gbk("赵六@例子.cn")}}));
}

// The example the condition's hint gives runs on PostgreSQL as on SQLite.
TEST_F(DbImportPostgresTest, TheHintsExampleConditionRuns) {
  // The condition is whatever follows 举例： in the tooltip. It filters out the NULL e-mail row
  // inside the query, so the summary counts 0 invalid addresses rather than 1.
  ConnectWith(pgString_);
  Combo(1)->setEditText(Name("_users"));
  Combo(3)->setEditText(QStringLiteral("email"));
  auto* memo = dialog_->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
  const QString example = memo->toolTip().section(QStringLiteral("举例："), 1);
  EXPECT_EQ(example, QStringLiteral("Email like '%@%' and Length(Email) > 3"));
  memo->setPlainText(example);
  EXPECT_EQ(ImportAnsweringSummary(), QStringLiteral("导入 3 个地址，跳过 0 个无效地址、0 个重复地址"));
  EXPECT_EQ(ListRows(), (Rows{{"", "zs@example.cn"}, {"", "li@example.cn"}, {"", testing::Gbk("赵六@例子.cn")}}));
}

TEST_F(DbImportPostgresTest, ServerErrorsReachTheErrorBoxAndTheListStays) {
  // A missing table and a syntax error each show the server's message after a Chinese prefix.
  // Either way the list keeps its "before" row and is never refreshed.
  ConnectWith(pgString_);
  Combo(1)->setEditText(Name("_missing"));
  Combo(3)->setEditText(QStringLiteral("email"));
  const QString missing = ErrorBoxTextOf([this] { Button(2)->click(); });
  EXPECT_TRUE(missing.startsWith(QStringLiteral("数据库不能执行导入的查询："))) << missing.toStdString();
  EXPECT_TRUE(missing.contains(QStringLiteral("does not exist"))) << missing.toStdString();
  Combo(1)->setEditText(Name("_users"));
  dialog_->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->setPlainText(QStringLiteral("email LIKE"));
  const QString syntax = ErrorBoxTextOf([this] { Button(2)->click(); });
  EXPECT_TRUE(syntax.contains(QStringLiteral("syntax error"))) << syntax.toStdString();
  EXPECT_EQ(ListRows(), (Rows{{"before", "before@example.cn"}}));
  EXPECT_EQ(countRefreshes_, 0);

  // The wrong password is appended last and must not appear in the login error text.
  const std::string wrongPassword = pgString_ + ";Password=wrong";
  const QString login = ErrorBoxTextOf([&] { ConnectWith(wrongPassword); });
  EXPECT_TRUE(login.startsWith(QStringLiteral("无法连接数据库："))) << login.toStdString();
  EXPECT_TRUE(login.contains(QStringLiteral("password authentication failed"))) << login.toStdString();
  EXPECT_FALSE(login.contains(QStringLiteral("wrong")));
}

// The server lists a table outside its default schema as "schema.table"; a
// table of the default schema may hold a dot in its own name.
TEST_F(DbImportPostgresTest, ImportsTablesByTheNamesTheServerLists) {
  Exec(QStringLiteral("DROP SCHEMA IF EXISTS %1_crm CASCADE"));
  Exec(QStringLiteral("CREATE SCHEMA %1_crm"));
  Exec(QStringLiteral("CREATE TABLE %1_crm.contacts (email text)"));
  Exec(QStringLiteral("INSERT INTO %1_crm.contacts VALUES ('in-schema@example.cn')"));
  Exec(QStringLiteral("DROP TABLE IF EXISTS \"%1_crm.dotted\", \"%1_crm.contacts\""));
  Exec(QStringLiteral("CREATE TABLE \"%1_crm.dotted\" (email text)"));
  Exec(QStringLiteral("INSERT INTO \"%1_crm.dotted\" VALUES ('dotted@example.cn')"));
  ConnectWith(pgString_);
  const auto importFrom = [this](const QString& table) {
    dialog_->ShowOrRaise();
    Combo(1)->setEditText(table);
    Combo(3)->setEditText(QStringLiteral("email"));
    EXPECT_EQ(ImportAnsweringSummary(), QStringLiteral("导入 1 个地址，跳过 0 个无效地址、0 个重复地址"));
    return ListRows();
  };
  EXPECT_TRUE(Items(1).contains(Name("_crm.contacts")));
  EXPECT_EQ(importFrom(Name("_crm.contacts")), (Rows{{"", "in-schema@example.cn"}}));
  EXPECT_EQ(importFrom(Name("_crm.dotted")), (Rows{{"", "dotted@example.cn"}}));

  // A public table named like the schema's table is the one meant.
  Exec(QStringLiteral("CREATE TABLE \"%1_crm.contacts\" (email text)"));
  Exec(QStringLiteral("INSERT INTO \"%1_crm.contacts\" VALUES ('public@example.cn')"));
  EXPECT_EQ(importFrom(Name("_crm.contacts")), (Rows{{"", "public@example.cn"}}));
  Exec(QStringLiteral("DROP SCHEMA %1_crm CASCADE"));
}

}  // namespace
}  // namespace recipients
