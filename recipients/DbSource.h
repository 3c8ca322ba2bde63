#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <string>

#include "recipients/ConnectionString.h"
#include "recipients/ImportStatement.h"
#include "recipients/ImportTally.h"

namespace recipients {

class TRecipientList;

// A failure of the database client: its message is the provider's own.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The records of one statement, read forward, field by field, as text.
class DbRecords {
 public:
  explicit DbRecords(QSqlQuery query) : query_(std::move(query)) {}

  // Moves to the next record; false at the end. Throws DbError when the
  // provider fails while reading.
  bool Next();
  // Field `index` (0 first) of the current record as code page bytes; NULL
  // reads as empty text. Throws DbError for a value the code page cannot hold.
  std::string Field(int index) const;
  // The same as UTF-8, and never failing on a character.
  std::string FieldUtf8(int index) const;
  bool IsNull(int index) const;
  int RecordNumber() const { return recordNumber_; }

 private:
  QSqlQuery query_;
  int recordNumber_ = 0;
};

// One database connection made from a connection string (see
// docs/db-connection-strings.md). Every list operation and query opens the
// connection first when it is closed, with the string last set. The string,
// with its password, lives only here, in memory.
class DbSource {
 public:
  DbSource();
  ~DbSource();
  DbSource(const DbSource&) = delete;
  DbSource& operator=(const DbSource&) = delete;

  // Closes the connection and keeps the string for the next opening.
  void SetConnectionString(std::string text);
  const std::string& ConnectionString() const { return connectionString_; }

  // Throws DbError (or ConnectionStringError) with the provider's message.
  void Open();
  void Close();
  bool IsOpen() const;

  // The string as the provider reports it after opening: a data link file
  // resolved, and the password left out.
  std::string ReportedString() const;
  // The same with the password: kept in memory only, never shown.
  const std::string& ResolvedString() const { return resolvedString_; }

  // Tables and views, in the provider's order, system tables left out.
  QStringList TableNames();
  // Columns of a table in the provider's order; empty when there is no such table.
  QStringList FieldNames(const QString& table);
  IdentifierQuoting Quoting();
  // Sets `choice.schema` and `choice.table` for a table name as listed: a
  // PostgreSQL table outside the default schema is listed as
  // "schema.table", and only the server knows where that dot belongs. A
  // table of that very name in the default schema wins; a name the server
  // does not know is left whole, for the server to report.
  void LocateTable(ImportChoice& choice);
  // Runs a statement of code page bytes as typed.
  DbRecords Query(const std::string& statement);
  // The open connection, for tests and tools that prepare data.
  QSqlDatabase Database();

 private:
  QString name_;
  std::string connectionString_;
  std::string resolvedString_;
  DbProvider provider_ = DbProvider::Sqlite;
};

// Steps of the import once the statement has been opened: clears the list,
// then appends one row per record (name from field 0 and address from field
// 1, or an empty name and the address from field 0), skipping and counting
// NULL, invalid and duplicate addresses. The fields after those are kept
// with each row as the columns `otherFields` names (UTF-8; NULL reads as
// empty). On a failure while reading, the rows read so far stay in the list
// and the error goes on.
ImportSummary ReplaceListWithRecords(TRecipientList& list, DbRecords& records, bool withName,
                                     std::vector<std::string> otherFields = {});

}  // namespace recipients
