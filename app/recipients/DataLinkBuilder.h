#pragma once
#include <QDialog>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recipients/ConnectionString.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace recipients {

// What the "Build..." dialog asks for. Texts are code page bytes; `server`
// is the database file for SQLite.
struct DataLinkFields {
  DbProvider provider = DbProvider::Sqlite;
  std::string odbcDriver;
  std::string server;
  std::string port;
  std::string database;
  std::string user;
  std::string password;
  // Parts of the starting string that have no field here, kept as typed.
  std::vector<std::string> otherParts;

  bool operator==(const DataLinkFields&) const = default;
};

// Throws ConnectionStringError for a string that cannot be read.
DataLinkFields FieldsFromConnectionString(std::string_view text);
std::string ConnectionStringFromFields(const DataLinkFields& fields);

// Builds a connection string from a provider, a file or server, a database,
// a user and a password, and can test it.
class TDataLinkBuilder : public QDialog {
  Q_OBJECT

 public:
  explicit TDataLinkBuilder(QWidget* parent);

  void SetFields(const DataLinkFields& fields);
  // Throws platform::CodePageError for a text the code page cannot hold.
  DataLinkFields Fields() const;

  // Runs the dialog started from `text` (a string that cannot be read starts
  // it empty); the built string when the user accepts.
  static std::optional<std::string> Build(QWidget* parent, const std::string& text);

 private:
  void ProviderChanged();
  void BrowseFile();
  void TestConnection();
  void Accept();

  QComboBox* provider_;
  QLineEdit* odbcDriver_;
  QLineEdit* server_;
  QPushButton* browseFile_;
  QLineEdit* port_;
  QLineEdit* database_;
  QLineEdit* user_;
  QLineEdit* password_;
  std::vector<std::string> otherParts_;
  std::string built_;
};

}  // namespace recipients
