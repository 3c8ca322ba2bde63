#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace recipients {

// The connection editor: a data link file of ours, or a connection string
// typed or built with the "B&uild..." dialog. A password in the string it is
// handed is never shown: the edit holds the string without it and the
// password is kept aside, in memory, until the editor closes.
class TConnEditForm : public QDialog {
  Q_OBJECT

 public:
  using BrowseFunction = std::function<QString(QWidget* parent, const QString& folder)>;

  // `caption` names the connection and its property.
  TConnEditForm(QWidget* parent, const QString& caption);

  // A "FILE NAME=" string selects the data link file mode, any other string
  // the connection string mode.
  void Load(const std::string& current);
  // The string the controls stand for; throws platform::CodePageError for a
  // text the code page cannot hold.
  std::string Result() const;
  void SetBrowseFunction(BrowseFunction browse) { browse_ = std::move(browse); }

  // Runs the editor; the string when it was closed with "OK", changed or
  // not (the import connects with it either way), nothing when cancelled.
  static std::optional<std::string> Edit(QWidget* parent, const QString& caption, const std::string& current);

 private:
  void SelectMode(bool dataLinkFile);
  void FillDataLinkFiles();
  void Browse();
  void Build();
  void Help();
  void Accept();

  QRadioButton* useDataLinkFile_;
  QComboBox* dataLinkFile_;
  QPushButton* browseButton_;
  QRadioButton* useConnectionString_;
  QLineEdit* connectionString_;
  QPushButton* build_;
  BrowseFunction browse_;
  std::string hiddenPassword_;
  std::string result_;
};

// Whether `after` is another string than `before`. The password parts count
// by their value, not by where they stand.
bool IsChangedConnectionString(const std::string& before, const std::string& after);

}  // namespace recipients
