/*
 * Drives the database import dialog through its widgets against an SQLite file that SetUp builds
 * for each test. ConnectWith connects; Choose fills the table, name and email combos and the
 * condition memo; and Button(2) runs the import. The test then checks the recipient list, the
 * summary box, the dialog's visibility, the count label and countRefreshes_. Message boxes and the
 * connection editor are modal, so each is answered through AnswerNextModal before the click that
 * opens it. The answers record what was shown in shared objects the test reads afterwards. Combo,
 * Button, Items, ListRows, OpenDialog, list_, dialog_ and countRefreshes_ come from
 * ImportDialogTest.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "DbImportTestSupport.h"
#include "ModalAnswer.h"
#include "app/recipients/ConnectionEditor.h"
#include "app/recipients/DbImportDialog.h"
#include "recipients/RecipientList.h"

namespace recipients {
namespace {

using testing::AnswerNextModal;
using testing::FixtureDb;
using testing::Gbk;
using testing::ScratchFolder;

// seen stays false until a box is answered, so checking it proves that a box appeared at all.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool seen = false;
};

// Answers the next message box with OK and keeps what it showed.
std::shared_ptr<SeenBox> ExpectBox() {
  // Shared with the answer, which runs later when the box opens, so the record outlives this call.
  // The box must have an OK button, as QMessageBox::button returns null otherwise.
  auto seen = std::make_shared<SeenBox>();
  AnswerNextModal<QMessageBox>([seen](QMessageBox* box) {
    *seen = SeenBox{box->windowTitle(), box->text(), box->icon(), true};
    box->button(QMessageBox::Ok)->click();
  });
  return seen;
}

// Answers the import summary with OK and keeps its text.
std::shared_ptr<QString> ExpectSummary() {
  auto text = std::make_shared<QString>();
  // Only the text is kept; the summary box is closed with OK like any other.
  AnswerNextModal<QMessageBox>([text](QMessageBox* box) {
    *text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  return text;
}

// Counts the message boxes that appear while it lives, and closes them.
class BoxCounter {
 public:
  // Every 5 ms while an event loop runs, including the one inside a modal box, the active modal
  // widget is examined. A message box is counted and closed; any other modal widget is left alone.
  BoxCounter() {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ++count;
        box->close();
      }
    });
    timer_.start(5);
  }
  int count = 0;

 private:
  QTimer timer_;
};

class DbImportDialogTest : public testing::ImportDialogTest {
 protected:
  // Users holds one row of each kind an import meets: a valid address with a name, one with a NULL
  // name, one without '@', and a NULL address. 通讯录 has Chinese table and field names and a domain
  // outside ASCII. "a]b" and "e]mail" hold a bracket in their names, and the view Nobody has no
  // rows because of WHERE 0.
  void SetUp() override {
    FixtureDb db = FixtureDb::Sqlite(scratch_.Path(QStringLiteral("book.db")));
    db.Exec(QStringLiteral("CREATE TABLE Users (UserName TEXT, Email TEXT)"));
    db.Exec(QStringLiteral("INSERT INTO Users VALUES ('张三', 'zhang@example.cn'), (NULL, 'li@example.cn'), "
                           "('王五', 'wang-at-example.cn'), ('赵六', NULL)"));
    db.Exec(QStringLiteral("CREATE TABLE 通讯录 (姓名 TEXT, 邮件 TEXT)"));
    db.Exec(QStringLiteral("INSERT INTO 通讯录 VALUES ('李四', 'lisi@example.cn'), ('王五', 'wang@例子.cn')"));
    db.Exec(QStringLiteral("CREATE TABLE \"a]b\" (\"e]mail\" TEXT)"));
    db.Exec(QStringLiteral("INSERT INTO \"a]b\" VALUES ('bracket@example.cn')"));
    db.Exec(QStringLiteral("CREATE VIEW Nobody AS SELECT * FROM Users WHERE 0"));
    bookString_ = "Provider=SQLite;Data Source=" + scratch_.PathBytes(QStringLiteral("book.db"));
    // The callback rewrites the count label from the list, so countLabel_ shows what the dialog's
    // refresh left.
    OpenDialog([this] { countLabel_.setText(QStringLiteral("地址总数：%1").arg(list_.Count())); });
  }

  QLineEdit* Edit1() { return dialog_->findChild<QLineEdit*>(QStringLiteral("Edit1")); }
  QPlainTextEdit* Memo1() { return dialog_->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")); }
  // An empty condition is written too, so a condition from an earlier case never carries over.
  void Choose(const QString& table, const QString& name, const QString& email, const QString& condition = {}) {
    Combo(1)->setEditText(table);
    Combo(2)->setEditText(name);
    Combo(3)->setEditText(email);
    Memo1()->setPlainText(condition);
  }

  ScratchFolder scratch_;
  std::string bookString_;
  // Starts at 0 and changes only through the callback given to OpenDialog.
  QLabel countLabel_{QStringLiteral("地址总数：0")};
};

// Equal minimum and maximum sizes keep the dialog at 445 by 426. Because it is modeless, no modal
// widget is active while it shows.
TEST_F(DbImportDialogTest, IsAFixedModelessDialogWithItsControls) {
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("从数据库导入邮件地址"));
  EXPECT_EQ(dialog_->size(), QSize(445, 426));
  EXPECT_EQ(dialog_->minimumSize(), dialog_->maximumSize());
  EXPECT_FALSE(dialog_->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  for (int n : {1, 2, 3}) {
    ASSERT_NE(Combo(n), nullptr);
    EXPECT_TRUE(Combo(n)->isEditable());
  }
  EXPECT_EQ(Button(1)->text(), QStringLiteral("..."));
  EXPECT_EQ(Button(2)->text(), QStringLiteral("确定"));
  EXPECT_TRUE(Button(2)->isDefault());
  EXPECT_EQ(Button(3)->text(), QStringLiteral("取消"));
  EXPECT_EQ(Memo1()->toolTip(),
            QStringLiteral("在此处输入SQL语句，注意不要包含WHERE\n举例：Email like '%@%' and Length(Email) > 3"));
  EXPECT_EQ(Memo1()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Memo1()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(DbImportDialogTest, ConnectingFillsTheTablesAndKeepsTheTypedTableText) {
  {
    // The blocker keeps the typed text from starting a field reload, which with no connection yet
    // would open an error box nobody answers.
    const QSignalBlocker quiet(Combo(1));
    Combo(1)->setEditText(QStringLiteral("typed"));
  }
  // Connecting with a password shows the string without it in Edit1, lists the tables and the view
  // in creation order, and leaves the typed table text in place.
  ConnectWith(bookString_ + ";Password=secret");
  EXPECT_EQ(Edit1()->text().toStdString(), bookString_);
  EXPECT_EQ(Items(1), QStringList({QStringLiteral("Users"), QStringLiteral("通讯录"), QStringLiteral("a]b"),
                                   QStringLiteral("Nobody")}));
  EXPECT_EQ(Combo(1)->currentText(), QStringLiteral("typed"));
}

TEST_F(DbImportDialogTest, ImportsChineseRowsAsGbkBytesAndHides) {
  ConnectWith(bookString_);
  Choose(QStringLiteral("通讯录"), QStringLiteral("姓名"), QStringLiteral("邮件"));
  // Setting the table text refilled both field combos with that table's fields, in table order.
  EXPECT_EQ(Items(2), QStringList({QStringLiteral("姓名"), QStringLiteral("邮件")}));
  EXPECT_EQ(Items(3), Items(2));
  auto summary = ExpectSummary();
  Button(2)->click();
  // An international domain is taken as typed.
  EXPECT_EQ(ListRows(), (std::vector<std::pair<std::string, std::string>>{{"\xc0\xee\xcb\xc4", "lisi@example.cn"},
                                                                          {"\xcd\xf5\xce\xe5", "wang@\xc0\xfd\xd7\xd3.cn"}}));
  EXPECT_EQ(*summary, QStringLiteral("导入 2 个地址，跳过 0 个无效地址、0 个重复地址"));
  // Imported rows come in unticked and with status image 0.
  for (int i = 0; i < list_.Count(); ++i) {
    EXPECT_FALSE(list_.Row(i).checked);
    EXPECT_EQ(list_.Row(i).statusImage, 0);
  }
  // An import that ends with its summary hides the dialog, and the label then shows the new count.
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(countLabel_.text(), QStringLiteral("地址总数：2"));
}

TEST_F(DbImportDialogTest, TickedOtherFieldsComeWithTheRows) {
  // A second FixtureDb on the same file adds Clients before connecting, so the connection sees it.
  FixtureDb db = FixtureDb::Sqlite(scratch_.Path(QStringLiteral("book.db")));
  db.Exec(QStringLiteral("CREATE TABLE Clients (公司 TEXT, Name TEXT, Email TEXT, \"Note]\" TEXT, City TEXT)"));
  db.Exec(QStringLiteral("INSERT INTO Clients VALUES ('甲公司', '张三', 'zs@x.cn', 'n1', '北京'), "
                         "(NULL, '李四', 'ls@x.cn', 'n2', '上海')"));
  ConnectWith(bookString_);
  Choose(QStringLiteral("Clients"), QStringLiteral("Name"), QStringLiteral("Email"));
  auto* others = dialog_->findChild<QListWidget*>(QStringLiteral("OtherFields"));
  ASSERT_NE(others, nullptr);
  QStringList offered;
  // Every field but the chosen name and email is offered, ticked and in table order; a name
  // holding a bracket is shown as typed.
  for (int i = 0; i < others->count(); ++i) {
    offered << others->item(i)->text();
    EXPECT_EQ(others->item(i)->checkState(), Qt::Checked);
  }
  EXPECT_EQ(offered, QStringList({QStringLiteral("公司"), QStringLiteral("Note]"), QStringLiteral("City")}));
  // Unticked stays unticked when the name field changes and the list is made again.
  others->item(2)->setCheckState(Qt::Unchecked);
  // Clearing the name field and setting it again rebuilds the list, yet the unticked City stays
  // unticked.
  Combo(2)->setEditText(QString());
  Combo(2)->setEditText(QStringLiteral("Name"));
  ASSERT_EQ(others->count(), 3);
  EXPECT_EQ(others->item(2)->checkState(), Qt::Unchecked);

  // Only the ticked fields go with the rows, in list order, and a NULL value comes as an empty
  // string.
  EXPECT_EQ(ImportAnsweringSummary(), QStringLiteral("导入 2 个地址，跳过 0 个无效地址、0 个重复地址"));
  EXPECT_EQ(list_.FieldNames(), (std::vector<std::string>{"公司", "Note]"}));
  EXPECT_EQ(list_.Values(0), (std::vector<std::string>{"甲公司", "n1"}));
  EXPECT_EQ(list_.Values(1), (std::vector<std::string>{"", "n2"}));
  EXPECT_EQ(ListRows(), (Rows{{Gbk("张三"), "zs@x.cn"}, {Gbk("李四"), "ls@x.cn"}}));
}

// Taking "duplicates in other case": Users' four rows plus the UNION's upper-cased zhang address
// make five. li and zhang import, the address without '@' and the NULL one make 2 invalid, and the
// upper-case copy counts as a duplicate of zhang, so addresses compare without case.
TEST_F(DbImportDialogTest, ImportCases) {
  struct Case {
    const char* label;
    QString table, name, email, condition;
    std::vector<std::pair<std::string, std::string>> rows;
    const char* summary;
  };
  const std::string zhang = "\xd5\xc5\xc8\xfd", wang = "\xcd\xf5\xce\xe5", zhao = "\xd5\xd4\xc1\xf9";
  // A name field of blanks counts as none and leaves names empty, as does a condition of blanks
  // and line breaks. A condition over several lines with a leading blank is used whole, and one
  // field may serve as both name and address.
  const Case cases[] = {
      {"NULL and invalid addresses skipped and counted", QStringLiteral("Users"), QStringLiteral("UserName"),
       QStringLiteral("Email"), {}, {{zhang, "zhang@example.cn"}, {"", "li@example.cn"}},
       "导入 2 个地址，跳过 2 个无效地址、0 个重复地址"},
      {"blank name field", QStringLiteral("Users"), QStringLiteral("  "), QStringLiteral("Email"), {},
       {{"", "zhang@example.cn"}, {"", "li@example.cn"}}, "导入 2 个地址，跳过 2 个无效地址、0 个重复地址"},
      {"condition", QStringLiteral("Users"), QStringLiteral("UserName"), QStringLiteral("Email"),
       QStringLiteral("Email like '%@%'"), {{zhang, "zhang@example.cn"}, {"", "li@example.cn"}},
       "导入 2 个地址，跳过 0 个无效地址、0 个重复地址"},
      {"the hint's own example", QStringLiteral("Users"), QStringLiteral("UserName"), QStringLiteral("Email"),
       QStringLiteral("Email like '%@%' and Length(Email) > 3"), {{zhang, "zhang@example.cn"}, {"", "li@example.cn"}},
       "导入 2 个地址，跳过 0 个无效地址、0 个重复地址"},
      {"condition of blanks and breaks", QStringLiteral("Users"), {}, QStringLiteral("Email"),
       QStringLiteral("  \n \t\n"), {{"", "zhang@example.cn"}, {"", "li@example.cn"}},
       "导入 2 个地址，跳过 2 个无效地址、0 个重复地址"},
      {"condition over lines with a leading blank", QStringLiteral("Users"), {}, QStringLiteral("Email"),
       QStringLiteral(" Email like '%@%'\nAND UserName IS NULL"), {{"", "li@example.cn"}},
       "导入 1 个地址，跳过 0 个无效地址、0 个重复地址"},
      {"same field for name and email", QStringLiteral("Users"), QStringLiteral("Email"), QStringLiteral("Email"),
       QStringLiteral("Email like 'z%'"), {{"zhang@example.cn", "zhang@example.cn"}},
       "导入 1 个地址，跳过 0 个无效地址、0 个重复地址"},
      {"duplicates in other case", QStringLiteral("Users"), {}, QStringLiteral("Email"),
       QStringLiteral("1=1 UNION ALL SELECT upper(Email) FROM Users WHERE Email like 'z%'"),
       {{"", "zhang@example.cn"}, {"", "li@example.cn"}}, "导入 2 个地址，跳过 2 个无效地址、1 个重复地址"},
      {"names holding a bracket", QStringLiteral("a]b"), {}, QStringLiteral("e]mail"), {},
       {{"", "bracket@example.cn"}}, "导入 1 个地址，跳过 0 个无效地址、0 个重复地址"},
      {"no records", QStringLiteral("Nobody"), QStringLiteral("UserName"), QStringLiteral("Email"), {}, {},
       "导入 0 个地址，跳过 0 个无效地址、0 个重复地址"},
  };
  ConnectWith(bookString_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from a one-row list and from a dialog hidden by the last import, so it is
    // shown again first. The expected rows hold only what the import brought, so an import
    // replaces the list.
    list_.Clear();
    list_.Append("before", "before@example.cn");
    dialog_->ShowOrRaise();
    Choose(c.table, c.name, c.email, c.condition);
    // These conditions are written for the name and the address alone (a
    // UNION of one column): no other field goes with them.
    auto* others = dialog_->findChild<QListWidget*>(QStringLiteral("OtherFields"));
    for (int i = 0; i < others->count(); ++i) others->item(i)->setCheckState(Qt::Unchecked);
    const int refreshes = countRefreshes_;
    auto summary = ExpectSummary();
    Button(2)->click();
    EXPECT_EQ(ListRows(), c.rows);
    EXPECT_EQ(*summary, QString::fromUtf8(c.summary));
    EXPECT_FALSE(dialog_->isVisible());
    // Each successful import refreshes exactly once.
    EXPECT_EQ(countRefreshes_, refreshes + 1);
    EXPECT_EQ(countLabel_.text(), QStringLiteral("地址总数：%1").arg(c.rows.size()));
  }
}

TEST_F(DbImportDialogTest, TypingATableNameRefreshesBothFieldListsAfterEveryLetter) {
  ConnectWith(bookString_);
  const QStringList usersFields{QStringLiteral("UserName"), QStringLiteral("Email")};
  Combo(2)->setEditText(QStringLiteral("kept"));
  // Each keystroke reloads both field lists. Partial names such as "User" and "UsersX" match no
  // table and give empty lists; only "Users" gives its fields.
  const std::vector<std::pair<char, QStringList>> steps = {
      {'U', {}}, {'s', {}}, {'e', {}}, {'r', {}}, {'s', usersFields}, {'X', {}}};
  for (const auto& [letter, fields] : steps) {
    QTest::keyClick(Combo(1)->lineEdit(), letter);
    EXPECT_EQ(Items(2), fields) << "after " << Combo(1)->currentText().toStdString();
    EXPECT_EQ(Items(3), fields) << "after " << Combo(1)->currentText().toStdString();
  }
  EXPECT_EQ(Combo(1)->currentText(), QStringLiteral("UsersX"));
  // The name combo's typed text survives every reload.
  EXPECT_EQ(Combo(2)->currentText(), QStringLiteral("kept"));
  // Picking from the list is a change too.
  Combo(1)->setCurrentIndex(Combo(1)->findText(QStringLiteral("通讯录")));
  EXPECT_EQ(Items(3), QStringList({QStringLiteral("姓名"), QStringLiteral("邮件")}));
}

// "..." and OK with the string as it was connects again, or says why not.
TEST_F(DbImportDialogTest, TheEditorConnectsAlsoWithAnUnchangedString) {
  ConnectWith(bookString_);
  const QStringList tables = Items(1);
  // Later is added to the file after connecting, so OK in the editor with the string unchanged
  // must connect again for it to be listed.
  FixtureDb::Sqlite(scratch_.Path(QStringLiteral("book.db"))).Exec(QStringLiteral("CREATE TABLE Later (Email TEXT)"));
  AnswerNextModal<TConnEditForm>(
      [](TConnEditForm* form) { form->findChild<QPushButton*>(QStringLiteral("OKButton"))->click(); });
  Button(1)->click();
  EXPECT_EQ(Items(1), tables + QStringList{QStringLiteral("Later")});

  // The file is gone: the user is told, and the tables of the old file go.
  QFile::rename(scratch_.Path(QStringLiteral("book.db")), scratch_.Path(QStringLiteral("moved.db")));
  // After the file is renamed away, the same OK gives an error box naming the missing file. The
  // table list empties, and Edit1 keeps the string.
  auto box = ExpectBox();
  AnswerNextModal<TConnEditForm>(
      [](TConnEditForm* form) { form->findChild<QPushButton*>(QStringLiteral("OKButton"))->click(); });
  Button(1)->click();
  EXPECT_TRUE(box->seen);
  EXPECT_TRUE(box->text.startsWith(QStringLiteral("无法连接数据库：数据库文件“"))) << box->text.toStdString();
  EXPECT_TRUE(box->text.contains(QStringLiteral("”不存在"))) << box->text.toStdString();
  EXPECT_EQ(Items(1), QStringList());
  EXPECT_EQ(Edit1()->text().toStdString(), bookString_);

  FixtureDb other = FixtureDb::Sqlite(scratch_.Path(QStringLiteral("other.db")));
  other.Exec(QStringLiteral("CREATE TABLE Fresh (Email TEXT)"));
  // A new ConnectWith after the failure works and lists only the new file's tables.
  ConnectWith("Data Source=" + scratch_.PathBytes(QStringLiteral("other.db")));
  EXPECT_EQ(Items(1), QStringList({QStringLiteral("Fresh")}));
}

TEST_F(DbImportDialogTest, CancelInTheEditorChangesNothing) {
  ConnectWith(bookString_);
  const QStringList tables = Items(1);
  // Text typed into the editor before Cancel is dropped, so the tables and Edit1 stay as they
  // were.
  AnswerNextModal<TConnEditForm>([](TConnEditForm* form) {
    form->findChild<QLineEdit*>(QStringLiteral("ConnectionString"))->setText(QStringLiteral("Data Source=/none.db"));
    form->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
  });
  Button(1)->click();
  EXPECT_EQ(Items(1), tables);
  EXPECT_EQ(Edit1()->text().toStdString(), bookString_);
}

TEST_F(DbImportDialogTest, ThePasswordIsNeverShownYetKeptForTheConnection) {
  // The password stays out of Edit1 and out of the editor's field, yet Connection() still holds
  // the full string with the password at the end.
  ConnectWith(bookString_ + ";Password=secret");
  EXPECT_FALSE(Edit1()->text().contains(QStringLiteral("secret")));
  QString shownInEditor;
  AnswerNextModal<TConnEditForm>([&shownInEditor](TConnEditForm* form) {
    shownInEditor = form->findChild<QLineEdit*>(QStringLiteral("ConnectionString"))->text();
    form->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
  });
  Button(1)->click();
  EXPECT_EQ(shownInEditor.toStdString(), bookString_);
  EXPECT_EQ(dialog_->Connection().ConnectionString(), bookString_ + ";Password=secret");
}

TEST_F(DbImportDialogTest, BlankTableOrEmailFieldIsRefusedWithANotice) {
  ConnectWith(bookString_);
  // A table or email field that is empty or only blanks, a tab included, is refused before any
  // query.
  const std::vector<std::pair<QString, QString>> cases = {
      {QString(), QStringLiteral("Email")}, {QStringLiteral(" \t"), QStringLiteral("Email")},
      {QStringLiteral("Users"), QString()}, {QStringLiteral("Users"), QStringLiteral("  ")}};
  for (const auto& [table, email] : cases) {
    Choose(table, QStringLiteral("UserName"), email);
    auto box = ExpectBox();
    Button(2)->click();
    EXPECT_TRUE(box->seen);
    // Information box under the prompt title; the dialog stays open and the list is left as it
    // was.
    EXPECT_EQ(box->text, QStringLiteral("请指定表名和邮件字段。"));
    EXPECT_EQ(box->title, QStringLiteral("提示"));
    EXPECT_EQ(box->icon, QMessageBox::Information);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(ListRows(), (std::vector<std::pair<std::string, std::string>>{{"before", "before@example.cn"}}));
  }
}

TEST_F(DbImportDialogTest, DatabaseErrorsReachTheDefaultErrorBoxAndLeaveTheListAlone) {
  ConnectWith(bookString_);
  struct Case {
    const char* label;
    QString table, email, condition;
    const char* message;
  };
  // Each message is the database's own, checked after the Chinese prefix.
  const Case cases[] = {
      {"missing table", QStringLiteral("Customers"), QStringLiteral("Email"), {}, "no such table: Customers"},
      {"missing field", QStringLiteral("Users"), QStringLiteral("Mail"), {}, "no such column: Mail"},
      {"invalid condition", QStringLiteral("Users"), QStringLiteral("Email"), QStringLiteral("Email like '%@%')"),
       "syntax error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Choose(c.table, {}, c.email, c.condition);
    auto box = ExpectBox();
    const int refreshes = countRefreshes_;
    Button(2)->click();
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(box->title, QStringLiteral("邮件群发"));
    EXPECT_EQ(box->icon, QMessageBox::Critical);
    EXPECT_TRUE(box->text.startsWith(QStringLiteral("数据库不能执行导入的查询："))) << box->text.toStdString();
    EXPECT_TRUE(box->text.contains(QLatin1String(c.message))) << box->text.toStdString();
    EXPECT_TRUE(dialog_->isVisible());
    // On failure no refresh runs, the dialog stays open and the list is unchanged.
    EXPECT_EQ(countRefreshes_, refreshes);
    EXPECT_EQ(ListRows(), (std::vector<std::pair<std::string, std::string>>{{"before", "before@example.cn"}}));
  }
}

TEST_F(DbImportDialogTest, ABadConnectionStringShowsTheErrorInChineseKeepsEdit1AndEmptiesTheTables) {
  struct Bad {
    const char* string;
    const char* message;
  };
  // One case for each kind of failure: an unsupported provider, a missing SQLite file, an
  // unreadable string, and SQLite with no Data Source.
  const Bad cases[] = {
      {"Provider=Oracle;Data Source=x", "不支持数据库类型“Oracle”：请使用 SQLite、PostgreSQL 或 ODBC"},
      {"Data Source=/no/such/file.db", "无法连接数据库：数据库文件“/no/such/file.db”不存在"},
      {"Password=\"open", "“Password”的值缺少结尾的 \""},
      {"Provider=SQLite", "无法连接数据库：连接字符串中没有指定数据库文件（“Data Source=”）"},
  };
  for (const Bad& bad : cases) {
    SCOPED_TRACE(bad.string);
    // Connecting with the good string first gives a table list that the bad string must then
    // empty.
    ConnectWith(bookString_);
    ASSERT_FALSE(Items(1).isEmpty());
    auto box = ExpectBox();
    ConnectWith(bad.string);
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(box->icon, QMessageBox::Critical);
    EXPECT_TRUE(box->text.startsWith(QString::fromUtf8(bad.message))) << box->text.toStdString();
    EXPECT_EQ(Edit1()->text().toStdString(), bookString_);
    EXPECT_EQ(Items(1), QStringList());
    // The connection holds the edited string: the field lists now fail too.
    auto fieldBox = ExpectBox();
    // Adding one letter is enough to change the text and start a reload against the bad string.
    Combo(1)->setEditText(Combo(1)->currentText() + QLatin1Char('s'));
    EXPECT_TRUE(fieldBox->seen);
  }
  EXPECT_EQ(ListRows(), (std::vector<std::pair<std::string, std::string>>{{"before", "before@example.cn"}}));
}

TEST_F(DbImportDialogTest, TypingWithNoUsableStringShowsTheErrorOnEveryChange) {
  int boxes = 0;
  // AnswerNextModal answers one box, so the answer sets itself up again for the second. Capturing
  // `answer` by reference lets it pass itself, and it stops re-arming after two.
  std::function<void(QMessageBox*)> answer = [&](QMessageBox* box) {
    ++boxes;
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    box->button(QMessageBox::Ok)->click();
    if (boxes < 2) AnswerNextModal<QMessageBox>(answer);
  };
  AnswerNextModal<QMessageBox>(answer);
  // With no connection at all, each typed letter starts a field reload that fails with a Critical
  // box, and the letter is still typed.
  QTest::keyClicks(Combo(1)->lineEdit(), QStringLiteral("Us"));
  EXPECT_EQ(Combo(1)->currentText(), QStringLiteral("Us"));
  EXPECT_EQ(boxes, 2);
}

TEST_F(DbImportDialogTest, CancelHidesAndEverythingStaysForTheNextShowing) {
  ConnectWith(bookString_);
  Choose(QStringLiteral("Users"), QStringLiteral("UserName"), QStringLiteral("Email"), QStringLiteral("1=1"));
  // Cancel hides the dialog as close does. Neither clears the choices, the condition or the field
  // lists, and no refresh runs.
  Button(3)->click();
  EXPECT_FALSE(dialog_->isVisible());
  dialog_->ShowOrRaise();
  dialog_->close();
  EXPECT_FALSE(dialog_->isVisible());
  dialog_->ShowOrRaise();
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(Combo(1)->currentText(), QStringLiteral("Users"));
  EXPECT_EQ(Memo1()->toPlainText(), QStringLiteral("1=1"));
  EXPECT_EQ(Items(2), QStringList({QStringLiteral("UserName"), QStringLiteral("Email")}));
  EXPECT_EQ(ListRows(), (std::vector<std::pair<std::string, std::string>>{{"before", "before@example.cn"}}));
  EXPECT_EQ(countRefreshes_, 0);
}

}  // namespace
}  // namespace recipients
