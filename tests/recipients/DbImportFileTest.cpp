// 打开数据库文件…: a file picked, its first table chosen and its name and
// e-mail fields guessed, then imported as any table; a file the import
// cannot read says why in Chinese.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "DbImportTestSupport.h"
#include "ModalAnswer.h"
#include "app/recipients/DbImportDialog.h"
#include "app/recipients/FileChooser.h"
#include "recipients/DbFile.h"
#include "recipients/DbSource.h"
#include "recipients/RecipientList.h"

namespace recipients {
namespace {

using testing::AnswerNextModal;
using testing::FixtureDb;
using testing::Gbk;
using testing::ScratchFolder;

// Truncates, so a reused path such as 名单.csv in the CSV test holds only the new bytes. A failed
// open ends this helper only; the calling test goes on.
void WriteFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Returns whatever next holds and records the filter it was asked with, so a test can both choose
// the file and check which types are offered. Save requests always get nullopt.
class OneFileChooser : public FileChooser {
 public:
  std::optional<QString> next;
  QString lastFilter;
  std::optional<QString> ChooseOpenFile(QWidget*, const QString& filter) override {
    lastFilter = filter;
    return next;
  }
  std::optional<QString> ChooseSaveFile(QWidget*, const QString&, bool) override { return std::nullopt; }
};

// The driver manager's configuration, pointed at a folder of the test's own.
class OdbcDrivers {
 public:
  // Writes odbcinst.ini into the folder and points both ODBCSYSINI and HOME at it. The destructor
  // writes the saved values of both variables back.
  explicit OdbcDrivers(const QString& folder, const QByteArray& odbcinst) {
    saved_ = qgetenv("ODBCSYSINI");
    savedHome_ = qgetenv("HOME");
    QFile file(folder + QStringLiteral("/odbcinst.ini"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(odbcinst);
    qputenv("ODBCSYSINI", folder.toUtf8());
    qputenv("HOME", folder.toUtf8());
  }
  ~OdbcDrivers() {
    qputenv("ODBCSYSINI", saved_);
    qputenv("HOME", savedHome_);
  }

 private:
  QByteArray saved_;
  QByteArray savedHome_;
};

// The dialog is opened first and only then given the stub chooser, so every 打开数据库文件… click goes to
// chooser_.
class DbImportFileTest : public testing::ImportDialogTest {
 protected:
  void SetUp() override {
    OpenDialog();
    dialog_->SetFileChooser(&chooser_);
  }

  QPushButton* OpenFileButton() { return dialog_->findChild<QPushButton*>(QStringLiteral("OpenDbFileButton")); }
  QStringList OtherFields() {
    QStringList fields;
    auto* list = dialog_->findChild<QListWidget*>(QStringLiteral("OtherFields"));
    for (int i = 0; i < list->count(); ++i) fields << list->item(i)->text();
    return fields;
  }
  // 打开数据库文件… on `file`, answering the error box that may follow; its
  // text, empty when none came.
  QString Open(const QString& file, bool expectError = false) {
    chooser_.next = file;
    auto text = std::make_shared<QString>();
    if (!expectError) {
      testing::NoModalExpected quiet;
      OpenFileButton()->click();
      return *text;
    }
    AnswerNextModal<QMessageBox>([text](QMessageBox* box) {
      *text = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    OpenFileButton()->click();
    return *text;
  }

  ScratchFolder scratch_;
  OneFileChooser chooser_;
};

// Name and e-mail fields are matched by words, Chinese or English, in any case and also inside
// longer names such as 客户姓名. When no field looks like a name, the name box stays empty. The e-mail
// field picked is never listed among the other fields. Combo(1) holds the table, Combo(2) the name
// and Combo(3) the e-mail.
TEST_F(DbImportFileTest, ASqliteFileOpensAtItsFirstTableWithTheFieldsGuessed) {
  const struct {
    const char* what;
    const char* create;
    const char* name;
    const char* email;
  } cases[] = {
      {"Chinese names", "CREATE TABLE 客户 (编号 INTEGER, 联系人 TEXT, 电子邮件 TEXT, 公司 TEXT)", "联系人", "电子邮件"},
      {"English names, any case", "CREATE TABLE Customers (ID INTEGER, NAME TEXT, Company TEXT, EMail TEXT)", "NAME",
       "EMail"},
      {"the word inside a name", "CREATE TABLE c (客户姓名 TEXT, 客户邮箱 TEXT, 备注 TEXT)", "客户姓名", "客户邮箱"},
      {"no name field", "CREATE TABLE c (编号 INTEGER, mail TEXT)", "", "mail"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new file for each case keeps the tables of earlier cases out of the listing.
    const QString file = scratch_.Path(QStringLiteral("case%1.db").arg(++n));
    FixtureDb db = FixtureDb::Sqlite(file);
    db.Exec(QString::fromUtf8(c.create));
    // A second table, made after the first: the first stays the choice.
    db.Exec(QStringLiteral("CREATE TABLE zzz (姓名 TEXT, 邮箱 TEXT)"));
    EXPECT_EQ(Open(file), QString()) << c.what;
    EXPECT_EQ(Combo(1)->currentText(), Items(1).value(0)) << c.what;
    EXPECT_NE(Combo(1)->currentText(), QStringLiteral("zzz")) << c.what;
    EXPECT_EQ(Combo(2)->currentText(), QString::fromUtf8(c.name)) << c.what;
    EXPECT_EQ(Combo(3)->currentText(), QString::fromUtf8(c.email)) << c.what;
    EXPECT_FALSE(OtherFields().contains(QString::fromUtf8(c.email))) << c.what;
  }
  EXPECT_TRUE(chooser_.lastFilter.contains(QStringLiteral("*.mdb"))) << chooser_.lastFilter.toStdString();
}

// With 联系人 taken as the name and Email as the address, only 公司 is left as an other field. Names
// are stored GBK-encoded, and Values(1) holds the second row's other values.
TEST_F(DbImportFileTest, ASqliteFileImportsItsRowsWithTheOtherFields) {
  const QString file = scratch_.Path(QStringLiteral("会员.db"));
  FixtureDb db = FixtureDb::Sqlite(file);
  db.Exec(QStringLiteral("CREATE TABLE 会员 (联系人 TEXT, 公司 TEXT, Email TEXT)"));
  db.Exec(QStringLiteral("INSERT INTO 会员 VALUES ('张三', '甲公司', 'zhang@example.cn'), ('李四', '乙公司', 'li@example.cn')"));
  Open(file);
  EXPECT_EQ(OtherFields(), QStringList{QStringLiteral("公司")});
  ImportAnsweringSummary();
  EXPECT_EQ(ListRows(), (Rows{{Gbk("张三"), "zhang@example.cn"}, {Gbk("李四"), "li@example.cn"}}));
  EXPECT_EQ(list_.FieldNames(), std::vector<std::string>{"公司"});
  EXPECT_EQ(list_.Values(1), std::vector<std::string>{"乙公司"});
  // The connection string stays there for whoever wants to see or change it.
  EXPECT_NE(dialog_->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text().indexOf(QStringLiteral("会员.db")), -1);
}

// The table takes the file's name without its extension. Both the GBK file with commas and a
// header and the UTF-8 file with semicolons and no header give the fields 姓名 and 邮箱 and the same
// two rows. Only the header file has an extra field, 城市.
TEST_F(DbImportFileTest, ACsvFileBecomesOneTableNamedAfterIt) {
  const struct {
    const char* what;
    std::string bytes;
    QStringList otherFields;
  } cases[] = {
      {"GBK with a header", Gbk("姓名,城市,邮箱\r\n张三,北京,zhang@example.cn\r\n李四,上海,li@example.cn\r\n"),
       {QStringLiteral("城市")}},
      {"UTF-8, semicolons, no header", "张三;zhang@example.cn\n李四;li@example.cn\n", {}},
  };
  for (const auto& c : cases) {
    const QString file = scratch_.Path(QStringLiteral("名单.csv"));
    WriteFile(file, c.bytes);
    EXPECT_EQ(Open(file), QString()) << c.what;
    EXPECT_EQ(Items(1), QStringList{QStringLiteral("名单")}) << c.what;
    EXPECT_EQ(Combo(2)->currentText(), QStringLiteral("姓名")) << c.what;
    EXPECT_EQ(Combo(3)->currentText(), QStringLiteral("邮箱")) << c.what;
    EXPECT_EQ(OtherFields(), c.otherFields) << c.what;
    ImportAnsweringSummary();
    EXPECT_EQ(ListRows(), (Rows{{Gbk("张三"), "zhang@example.cn"}, {Gbk("李四"), "li@example.cn"}})) << c.what;
  }
}

// The driver list given here has no Access driver. Each case must show an error box naming the
// cause and leave the list holding only its "before" row. The length 19 keeps the leading NUL
// bytes in the first file's contents.
TEST_F(DbImportFileTest, AFileTheImportCannotReadSaysWhy) {
  OdbcDrivers none(scratch_.Path(QString()), "[ODBC]\nTrace=No\n[SQLite3]\nDriver=libsqlite3odbc.so\n");
  const struct {
    const char* what;
    const char* file;
    std::string bytes;
    const char* said;
  } cases[] = {
      {"Access without a driver", "客户.mdb", std::string("\0\1\0\0Standard Jet DB", 19), "ODBC 驱动程序"},
      {"a picture", "photo.png", "\x89PNG\r\n", "无法识别文件“photo.png”的类型"},
      {"a CSV file without columns", "list.csv", "a@example.cn\nb@example.cn\n", "从文件导入"},
  };
  for (const auto& c : cases) {
    const QString file = scratch_.Path(QString::fromUtf8(c.file));
    WriteFile(file, c.bytes);
    const QString said = Open(file, true);
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << c.what << ": " << said.toStdString();
    EXPECT_EQ(ListRows(), (Rows{{"before", "before@example.cn"}})) << c.what;
  }
}

// AccessDriverOf picks the installed driver name the shown code maps to Access, or nullopt when
// none is listed.
TEST(DbFileTest, AnAccessFileGoesToTheConfiguredDriver) {
  ScratchFolder scratch;
  const struct {
    const char* what;
    QByteArray odbcinst;
    std::optional<QString> driver;
  } cases[] = {
      {"MDBTools", "[ODBC]\nTrace=No\n[SQLite3]\nDriver=x\n[MDBTools]\nDriver=y\n", QStringLiteral("MDBTools")},
      {"Microsoft's name", "[Microsoft Access Driver (*.mdb, *.accdb)]\nDriver=z\n",
       QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)")},
      {"none", "[PostgreSQL]\nDriver=p\n", std::nullopt},
  };
  for (const auto& c : cases) {
    OdbcDrivers drivers(scratch.Path(QString()), c.odbcinst);
    EXPECT_EQ(AccessDriverOf(OdbcDriverNames()), c.driver) << c.what;
  }
  OdbcDrivers drivers(scratch.Path(QString()), "[MDBTools]\nDriver=y\n");
  const QString file = scratch.Path(QStringLiteral("crm.accdb"));
  // An empty file named .accdb is enough here. The expected result is an ODBC string with the
  // configured driver in braces and DBQ set to the file's path.
  QFile(file).open(QIODevice::WriteOnly);
  EXPECT_EQ(ConnectionStringOfFile(file, scratch.Path(QStringLiteral("copy.sqlite"))),
            "Provider=ODBC;Driver={MDBTools};DBQ=" + file.toStdString());
}

}  // namespace
}  // namespace recipients
