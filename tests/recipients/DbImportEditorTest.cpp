/*
 * Exercises the connection-string editor form and its data-link builder while the system language
 * is Simplified Chinese. The fixture writes four files into a scratch data-links folder and builds
 * a fresh TConnEditForm, so the file box is filled from that folder before any test runs. Tests
 * drive the form through Load, the two radio buttons, Browse and Build, then read back Result or
 * the static Edit. Any dialog the form opens modally is answered by an AnswerNextModal callback
 * that is registered before the click that opens it. InFileMode is the shared check that the
 * widgets of the two modes enable and disable together.
 */
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "DbImportTestSupport.h"
#include "ModalAnswer.h"
#include "platform/System.h"
#include "app/recipients/ConnectionEditor.h"
#include "app/recipients/DataLinkBuilder.h"
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>

namespace recipients {
namespace {

using testing::AnswerNextModal;
using testing::FixtureDb;
using testing::ScratchFolder;

class ConnectionEditorTest : public ::testing::Test {
 protected:
  // The files are written before the form is constructed, so its folder listing already sees them.
  // notes.txt and the upper-case c.UDL are there to check which names the form offers. Each file
  // gets one Data Source line so that none of them is empty.
  void SetUp() override {
    for (const char* name : {"b.udl", "a.udl", "c.UDL", "notes.txt"}) {
      QFile file(scratch_.DataLinks() + QLatin1Char('/') + QLatin1String(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("Data Source=/x.db\r\n");
    }
    // Kept as std::string so that tests can build the expected "FILE NAME=" results by plain
    // concatenation.
    folder_ = scratch_.DataLinks().toStdString();
    form_ = std::make_unique<TConnEditForm>(nullptr, QStringLiteral("编辑连接字符串"));
  }

  // Looks up a child widget by its object name and type; it returns null when there is no such
  // child.
  template <class W>
  W* Find(const char* name) {
    return form_->findChild<W*>(QLatin1String(name));
  }
  QLineEdit* StringEdit() { return Find<QLineEdit>("ConnectionString"); }
  QComboBox* FileBox() { return Find<QComboBox>("DataLinkFile"); }
  // Returns whether the data-link radio is checked, and along the way checks the invariant:
  // exactly one radio is checked, the file box and Browse are enabled only in file mode, and the
  // string edit and Build are enabled only in string mode.
  bool InFileMode() {
    const bool fileMode = Find<QRadioButton>("UseDataLinkFile")->isChecked();
    EXPECT_NE(fileMode, Find<QRadioButton>("UseConnectionString")->isChecked());
    EXPECT_EQ(FileBox()->isEnabled(), fileMode);
    EXPECT_EQ(Find<QPushButton>("Browse")->isEnabled(), fileMode);
    EXPECT_EQ(StringEdit()->isEnabled(), !fileMode);
    EXPECT_EQ(Find<QPushButton>("Build")->isEnabled(), !fileMode);
    return fileMode;
  }

  // Declared first, so the Chinese system is in place before scratch_ and form_ are built, and
  // members destroyed in reverse order restore it only after the form is gone.
  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
  ScratchFolder scratch_;
  std::string folder_;
  std::unique_ptr<TConnEditForm> form_;
};

// The files were written as b, a, c and come back as a.udl, b.udl, c.UDL, so the list is sorted,
// the extension match ignores case, and notes.txt is left out. The window title is the caption
// passed to the constructor.
TEST_F(ConnectionEditorTest, OffersTheDataLinkFilesSorted) {
  QStringList items;
  for (int i = 0; i < FileBox()->count(); ++i) items << FileBox()->itemText(i);
  EXPECT_EQ(items, QStringList({QStringLiteral("a.udl"), QStringLiteral("b.udl"), QStringLiteral("c.UDL")}));
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("编辑连接字符串"));
}

// Button texts, radio labels and the group title are fixed strings, including their accelerators.
// Each builder label only has to hold at least one ideograph in U+4E00..U+9FFF, so its exact
// wording is not pinned.
TEST_F(ConnectionEditorTest, SpeaksChinese) {
  const std::pair<const char*, QString> buttons[] = {
      {"OKButton", QStringLiteral("确定")},           {"CancelButton", QStringLiteral("取消")},
      {"HelpButton", QStringLiteral("帮助(&H)")},     {"Browse", QStringLiteral("浏览(&B)...")},
      {"Build", QStringLiteral("生成(&U)...")},
  };
  for (const auto& [name, text] : buttons) EXPECT_EQ(Find<QPushButton>(name)->text(), text) << name;
  EXPECT_EQ(Find<QRadioButton>("UseDataLinkFile")->text(), QStringLiteral("使用数据链接文件(&L)"));
  EXPECT_EQ(Find<QRadioButton>("UseConnectionString")->text(), QStringLiteral("使用连接字符串(&C)"));
  EXPECT_EQ(Find<QGroupBox>("SourceofConnection")->title(), QStringLiteral(" 连接来源 "));

  TDataLinkBuilder builder(nullptr);
  EXPECT_EQ(builder.windowTitle(), QStringLiteral("数据链接属性"));
  QStringList labels;
  for (const QLabel* label : builder.findChildren<QLabel*>()) labels << label->text();
  for (const QString& label : labels) {
    EXPECT_TRUE(label.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")))) << label.toStdString();
  }
  EXPECT_EQ(builder.findChild<QPushButton*>(QStringLiteral("OkButton"))->text(), QStringLiteral("确定"));
  EXPECT_EQ(builder.findChild<QPushButton*>(QStringLiteral("CancelButton"))->text(), QStringLiteral("取消"));
  EXPECT_EQ(builder.findChild<QPushButton*>(QStringLiteral("TestButton"))->text(), QStringLiteral("测试连接(&T)"));
}

// A string that starts with FILE NAME=, in any case and even after leading spaces, selects file
// mode. A file inside the data-links folder shows as its bare name, and any other file shows as
// its full path. Result rewrites the key as upper-case "FILE NAME=". Any other string, the empty
// one included, selects string mode and comes back unchanged.
TEST_F(ConnectionEditorTest, TheStringItIsHandedPicksTheMode) {
  struct Case {
    std::string handed;
    bool fileMode;
    QString shown;
    std::string result;  // what "OK" would give without a change by the user
  };
  const Case cases[] = {
      {"FILE NAME=" + folder_ + "/a.udl", true, QStringLiteral("a.udl"), "FILE NAME=" + folder_ + "/a.udl"},
      {"  file name=/elsewhere/b.udl", true, QStringLiteral("/elsewhere/b.udl"), "FILE NAME=/elsewhere/b.udl"},
      {"Provider=SQLite;Data Source=/d/a.db", false, QStringLiteral("Provider=SQLite;Data Source=/d/a.db"),
       "Provider=SQLite;Data Source=/d/a.db"},
      {"", false, QString(), ""},
  };
  // One form is reloaded for every case, so each Load must reset the mode and both widgets left
  // behind by the case before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handed);
    form_->Load(c.handed);
    EXPECT_EQ(InFileMode(), c.fileMode);
    EXPECT_EQ(c.fileMode ? FileBox()->currentText() : StringEdit()->text(), c.shown);
    EXPECT_EQ(form_->Result(), c.result);
  }
}

// In file mode a bare name is joined to the data-links folder (b.udl becomes folder_/b.udl), an
// absolute path is kept as it is, and an empty choice gives an empty Result.
TEST_F(ConnectionEditorTest, ADataLinkChoiceBecomesAFileNameString) {
  form_->Load("");
  Find<QRadioButton>("UseDataLinkFile")->click();
  EXPECT_TRUE(InFileMode());
  const std::vector<std::pair<QString, std::string>> cases = {
      {QStringLiteral("b.udl"), "FILE NAME=" + folder_ + "/b.udl"},
      {QStringLiteral("/other/x.udl"), "FILE NAME=/other/x.udl"},
      {QString(), ""},
  };
  for (const auto& [choice, result] : cases) {
    FileBox()->setEditText(choice);
    EXPECT_EQ(form_->Result(), result);
  }
  // The injected browse function checks that it starts in the data-links folder and returns a full
  // path inside it. The box then shows only c.UDL, the same bare-name form that Load uses.
  form_->SetBrowseFunction([this](QWidget*, const QString& folder) {
    EXPECT_EQ(folder.toStdString(), folder_);
    return folder + QStringLiteral("/c.UDL");
  });
  Find<QPushButton>("Browse")->click();
  EXPECT_EQ(FileBox()->currentText(), QStringLiteral("c.UDL"));
  Find<QRadioButton>("UseConnectionString")->click();
  EXPECT_FALSE(InFileMode());
}

// Load removes Password=p from the visible text but keeps it. Result appends ";Password=p" at the
// end, even after the user edits other keys. Once the user types a password key of their own, here
// PWD, the kept password is dropped, so the string never carries two.
TEST_F(ConnectionEditorTest, ThePasswordStaysHiddenButKept) {
  form_->Load("Provider=PostgreSQL;Host=h;Password=p;User ID=u");
  EXPECT_EQ(StringEdit()->text(), QStringLiteral("Provider=PostgreSQL;Host=h;User ID=u"));
  EXPECT_EQ(form_->Result(), "Provider=PostgreSQL;Host=h;User ID=u;Password=p");
  StringEdit()->setText(QStringLiteral("Provider=PostgreSQL;Host=k;User ID=u"));
  EXPECT_EQ(form_->Result(), "Provider=PostgreSQL;Host=k;User ID=u;Password=p");
  StringEdit()->setText(QStringLiteral("Provider=PostgreSQL;Host=k;PWD=typed"));
  EXPECT_EQ(form_->Result(), "Provider=PostgreSQL;Host=k;PWD=typed");
}

// Build opens the builder filled from the full loaded string, password included and shown masked.
// On OK the edit takes the builder's string without the password, with Port placed between Host
// and Database. Result adds the password back, quoted because "new;pw" contains the separator.
TEST_F(ConnectionEditorTest, BuildStartsFromTheStringAndReplacesIt) {
  form_->Load("Provider=PostgreSQL;Host=h;Database=d;User ID=u;Password=p");
  DataLinkFields seen;
  bool masked = false;
  AnswerNextModal<TDataLinkBuilder>([&](TDataLinkBuilder* builder) {
    seen = builder->Fields();
    masked = builder->findChild<QLineEdit*>(QStringLiteral("PasswordEdit"))->echoMode() == QLineEdit::Password;
    builder->findChild<QLineEdit*>(QStringLiteral("ServerEdit"))->setText(QStringLiteral("db.example"));
    builder->findChild<QLineEdit*>(QStringLiteral("PortEdit"))->setText(QStringLiteral("5433"));
    builder->findChild<QLineEdit*>(QStringLiteral("PasswordEdit"))->setText(QStringLiteral("new;pw"));
    builder->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
  });
  Find<QPushButton>("Build")->click();
  EXPECT_EQ(seen, (DataLinkFields{DbProvider::PostgreSql, "", "h", "", "d", "u", "p", {}}));
  EXPECT_TRUE(masked);
  EXPECT_EQ(StringEdit()->text(), QStringLiteral("Provider=PostgreSQL;Host=db.example;Port=5433;Database=d;User ID=u"));
  EXPECT_EQ(form_->Result(),
            "Provider=PostgreSQL;Host=db.example;Port=5433;Database=d;User ID=u;Password=\"new;pw\"");
}

// Cancelling the builder leaves Result exactly as it was loaded.
TEST_F(ConnectionEditorTest, BuildCancelledLeavesTheString) {
  form_->Load("Data Source=/d/a.db");
  AnswerNextModal<TDataLinkBuilder>(
      [](TDataLinkBuilder* builder) { builder->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click(); });
  Find<QPushButton>("Build")->click();
  EXPECT_EQ(form_->Result(), "Data Source=/d/a.db");
}

// Edit shows the form modally and returns the Result that was accepted, or nullopt on Cancel even
// if text was typed. A single space counts as typed text and comes back untrimmed. A hidden
// password returns as part of the reported string.
TEST_F(ConnectionEditorTest, ReportsTheAcceptedStringChangedOrNotAndNothingOnCancel) {
  struct Case {
    const char* label;
    std::string handed;
    QString typed;  // empty: leave the edit as it is
    bool ok;
    std::optional<std::string> reported;
  };
  const Case cases[] = {
      {"OK unchanged", "Data Source=/d/a.db", {}, true, "Data Source=/d/a.db"},
      {"OK changed", "Data Source=/d/a.db", QStringLiteral("Data Source=/d/b.db"), true, "Data Source=/d/b.db"},
      {"Cancel changed", "Data Source=/d/a.db", QStringLiteral("Data Source=/d/b.db"), false, std::nullopt},
      {"OK with the hidden password", "Host=h;Password=p", {}, true, "Host=h;Password=p"},
      {"OK emptied", "Data Source=/d/a.db", QStringLiteral(" "), true, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Capturing c by reference is enough because the callback runs inside the Edit call of the
    // same iteration.
    AnswerNextModal<TConnEditForm>([&c](TConnEditForm* form) {
      if (!c.typed.isEmpty()) form->findChild<QLineEdit*>(QStringLiteral("ConnectionString"))->setText(c.typed);
      form->findChild<QPushButton*>(QLatin1String(c.ok ? "OKButton" : "CancelButton"))->click();
    });
    EXPECT_EQ(TConnEditForm::Edit(nullptr, QStringLiteral("caption"), c.handed), c.reported);
  }
}

// Test Connection reports through a message box: an Information icon for the SQLite file t.db,
// which exists and holds a table, and a Critical icon for a file that does not exist. The file
// path goes into the server edit.
TEST_F(ConnectionEditorTest, TheBuilderTestsTheConnection) {
  FixtureDb::Sqlite(scratch_.Path(QStringLiteral("t.db"))).Exec(QStringLiteral("CREATE TABLE T (x)"));
  struct Case {
    QString file;
    QMessageBox::Icon icon;
  };
  for (const Case& c : {Case{scratch_.Path(QStringLiteral("t.db")), QMessageBox::Information},
                        Case{scratch_.Path(QStringLiteral("none.db")), QMessageBox::Critical}}) {
    TDataLinkBuilder builder(nullptr);
    builder.findChild<QLineEdit*>(QStringLiteral("ServerEdit"))->setText(c.file);
    QMessageBox::Icon seen = QMessageBox::NoIcon;
    AnswerNextModal<QMessageBox>([&seen](QMessageBox* box) {
      seen = box->icon();
      box->button(QMessageBox::Ok)->click();
    });
    builder.findChild<QPushButton*>(QStringLiteral("TestButton"))->click();
    EXPECT_EQ(seen, c.icon) << c.file.toStdString();
  }
}

}  // namespace
}  // namespace recipients
