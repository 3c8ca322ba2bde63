#pragma once
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ModalAnswer.h"
#include "platform/CodePage.h"
#include "platform/System.h"
#include "platform/qt/Dialogs.h"
#include "app/recipients/ConnectionEditor.h"
#include "app/recipients/DbImportDialog.h"
#include "recipients/RecipientList.h"

namespace recipients::testing {

inline std::string Gbk(const char* utf8) {
  return platform::CodePage::Get(platform::CodePage::Kind::Gbk).FromUtf8(utf8);
}

// Runs statements on a database of the test's own, through a connection of
// its own, so that what the import reads was put there independently.
class FixtureDb {
 public:
  explicit FixtureDb(QSqlDatabase db) : db_(std::move(db)) {}

  static FixtureDb Sqlite(const QString& path) {
    static int next = 0;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture-%1").arg(++next));
    db.setDatabaseName(path);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return FixtureDb(db);
  }

  void Exec(const QString& sql) {
    QSqlQuery query(db_);
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
  }

 private:
  QSqlDatabase db_;
};

// A folder of the test's own that holds the SQLite files and stands for the
// user's configuration folder (where the data link files live).
class ScratchFolder {
 public:
  ScratchFolder() {
    savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
  }
  ~ScratchFolder() { qputenv("XDG_CONFIG_HOME", savedConfig_); }

  QString Path(const QString& name) const { return dir_.filePath(name); }
  std::string PathBytes(const QString& name) const { return Path(name).toStdString(); }
  QString DataLinks() const {
    const QString folder = dir_.filePath(QStringLiteral("bulkmail/datalinks"));
    QDir().mkpath(folder);
    return folder;
  }

 private:
  QTemporaryDir dir_;
  QByteArray savedConfig_;
};

// The import dialog over a list that already holds one row, on a
// Simplified Chinese system, driven through its controls' object names.
class ImportDialogTest : public ::testing::Test {
 protected:
  using Rows = std::vector<std::pair<std::string, std::string>>;

  // Shows the dialog; the test's own set-up calls it once its database is
  // ready. alsoOnCount runs after the count of refreshes goes up.
  void OpenDialog(std::function<void()> alsoOnCount = {}) {
    platform::qt::SetApplicationTitle(QStringLiteral("邮件群发"));
    list_.Append("before", "before@example.cn");
    dialog_ = std::make_unique<TfrmImportFromDB>(nullptr, &list_, [this, alsoOnCount = std::move(alsoOnCount)] {
      ++countRefreshes_;
      if (alsoOnCount) alsoOnCount();
    });
    dialog_->ShowOrRaise();
  }
  // The dialog goes first: it holds the list, and the test's own members
  // (its folder, its labels) go before this class's.
  void TearDown() override { dialog_.reset(); }

  QComboBox* Combo(int n) { return dialog_->findChild<QComboBox*>(QStringLiteral("ComboBox%1").arg(n)); }
  QPushButton* Button(int n) { return dialog_->findChild<QPushButton*>(QStringLiteral("RzBitBtn%1").arg(n)); }
  QStringList Items(int n) {
    QStringList items;
    for (int i = 0; i < Combo(n)->count(); ++i) items << Combo(n)->itemText(i);
    return items;
  }
  // "..." with the editor answered by typing `text` into its string edit.
  void ConnectWith(const std::string& text) {
    AnswerNextModal<TConnEditForm>([text](TConnEditForm* form) {
      form->findChild<QLineEdit*>(QStringLiteral("ConnectionString"))->setText(QString::fromStdString(text));
      form->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    });
    Button(1)->click();
  }
  // "确定", answering the summary that follows an import; its text.
  QString ImportAnsweringSummary() {
    auto text = std::make_shared<QString>();
    AnswerNextModal<QMessageBox>([text](QMessageBox* box) {
      *text = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    Button(2)->click();
    return *text;
  }
  Rows ListRows() const {
    Rows rows;
    for (int i = 0; i < list_.Count(); ++i) rows.emplace_back(list_.Row(i).name, list_.Row(i).address);
    return rows;
  }

  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
  TRecipientList list_;
  int countRefreshes_ = 0;
  std::unique_ptr<TfrmImportFromDB> dialog_;
};

}  // namespace recipients::testing
