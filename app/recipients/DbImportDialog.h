#pragma once
#include <QDialog>
#include <QString>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <string>

#include "recipients/DbSource.h"
#include "app/recipients/FileChooser.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace recipients {

class TRecipientList;

// The database import: a modeless dialog created once at start-up. It keeps
// its texts, lists and connection between showings; "确定" replaces the
// recipient list with the rows of one table.
class TfrmImportFromDB : public QDialog {
  Q_OBJECT

 public:
  // Runs the connection editor on the current string; the string the user
  // accepted (changed or not), nothing when cancelled.
  using ConnectionEditorRunner = std::function<std::optional<std::string>(QWidget* parent, const std::string& current)>;

  TfrmImportFromDB(QWidget* parent, TRecipientList* list, std::function<void()> showAddressCount);

  // The tool bar's "从数据库导入": shows the dialog, or brings it to the front.
  void ShowOrRaise();
  // The connection, for tests that look behind the dialog.
  DbSource& Connection() { return connection_; }
  void SetConnectionEditorRunner(ConnectionEditorRunner runner) { runEditor_ = std::move(runner); }
  // Where the refused rows of the summary are saved, and where a database
  // file is picked.
  void SetFileChooser(FileChooser* chooser) { chooser_ = chooser; }

  // 打开数据库文件…: a SQLite, Access or CSV file picked, connected, its
  // first table chosen and its name and e-mail fields guessed.
  void OpenDatabaseFile();

  void RzBitBtn1Click();  // "..." beside the connection string
  void ComboBox1Change(const QString& text);  // the table or view
  void RzBitBtn2Click();  // 确定
  void RzBitBtn3Click();  // 取消

 private:
  void BuildControls();
  // Connects with the string and lists its tables; on failure the lists
  // are emptied and the error goes on.
  void ConnectWith(const std::string& text);
  std::string ConditionBytes() const;
  // The table's fields other than the name and e-mail fields, each with a
  // tick box: ticked unless the user unticked it.
  void ShowOtherFields();
  QStringList TickedOtherFields() const;
  void Import();

  TRecipientList* list_;
  std::function<void()> showAddressCount_;
  ConnectionEditorRunner runEditor_;
  QtFileChooser qtChooser_;
  FileChooser* chooser_;
  DbSource connection_;
  // Where a CSV file's copy lives while the dialog does.
  QTemporaryDir csvCopies_;
  // What "..." last put into Edit1, and the string (with its password) it
  // stands for: Edit1 never shows a password, yet the connection keeps it.
  std::string shownString_;
  std::string shownFor_;

  QLineEdit* edit1_;
  QComboBox* comboBox1_;
  QComboBox* comboBox2_;
  QComboBox* comboBox3_;
  QPlainTextEdit* memo1_;
  QListWidget* otherFields_;
  QStringList tableFields_;
  QSet<QString> unticked_;
};

// Replaces a combo box's items and keeps its typed text, without signals.
void ReplaceItemsKeepingText(QComboBox* combo, const QStringList& items);

}  // namespace recipients
