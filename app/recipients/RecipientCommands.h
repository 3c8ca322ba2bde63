#pragma once
#include <QObject>
#include <string>

class QLabel;
class QTreeView;
class QWidget;

namespace recipients {

class FileChooser;
class SendLogView;
class TRecipientList;

// The list tool bar's commands. Errors (a file that cannot be read or
// written) end the command in the application's default error box.
class RecipientCommands : public QObject {
  Q_OBJECT

 public:
  RecipientCommands(QWidget* owner, QTreeView* view, TRecipientList* list, QLabel* countLabel, FileChooser* chooser,
                    QObject* parent = nullptr);

  TRecipientList& List() const { return *list_; }
  QWidget* Owner() const { return owner_; }
  FileChooser& Chooser() const { return *chooser_; }
  // While a campaign walks the rows, the commands that add, remove or
  // replace rows do nothing.
  bool EditingEnabled() const { return editingEnabled_; }

  static inline const char* const kImportFilter = "所有文件(*.*)|*.*";
  static inline const char* const kListFilter = "quelmar email addr file(*.ydb)|*.ydb";
  // A list with other columns is saved as a table.
  static inline const char* const kTableFilter = "CSV 文件(*.csv)|*.csv";

 public slots:
  void Add();
  void Edit();
  void Delete();
  void ImportFromFile();
  void SaveToFile();
  void CheckAll();
  void UncheckAll();
  void Invert();
  void ShowAddressCount();
  void SetEditingEnabled(bool enabled);

 signals:
  void EditingEnabledChanged(bool enabled);

 private:
  QWidget* owner_;
  QTreeView* view_;
  TRecipientList* list_;
  QLabel* countLabel_;
  FileChooser* chooser_;
  bool editingEnabled_ = true;
};

// The buttons beside the two send logs: save, write back into the list,
// clear.
class LogCommands : public QObject {
  Q_OBJECT

 public:
  explicit LogCommands(RecipientCommands* recipients, QObject* parent = nullptr);

  void Save(SendLogView* log);
  void WriteBack(SendLogView* log);
  void Clear(SendLogView* log);

 private:
  RecipientCommands* recipients_;
};

}  // namespace recipients
