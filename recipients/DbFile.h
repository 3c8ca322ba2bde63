#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

namespace recipients {

// 打开数据库文件…: a file picked by someone who has never seen a connection
// string. SQLite files are opened as they are; Access files (.mdb, .accdb)
// through an ODBC driver for them, when one is configured; a CSV file is
// copied into a SQLite file of the caller's, as one table named after the
// file, so the dialog lists and selects its columns as any table's.
enum class DbFileKind { Sqlite, Access, Csv };

// By the file's first bytes (SQLite's header), else by its extension.
// Throws DbError with a sentence for a file of no kind the import reads.
DbFileKind DbFileKindOf(const QString& path);

// The ODBC drivers configured on this machine (the sections of the driver
// manager's odbcinst.ini: $ODBCSYSINI/$ODBCINSTINI, else /etc/odbcinst.ini,
// and the user's ~/.odbcinst.ini).
QStringList OdbcDriverNames();
// The first driver whose name says it reads Access files.
std::optional<QString> AccessDriverOf(const QStringList& drivers);

// The connection string (code page bytes) that opens the file. `csvDatabase`
// is where a CSV file's copy goes (replaced). Throws DbError: an Access file
// with no driver for it, a CSV file without columns.
std::string ConnectionStringOfFile(const QString& path, const QString& csvDatabase);

// Copies a CSV/TSV file (any encoding the file import reads) into a new
// SQLite file as one table of text columns; returns the table's name. The
// header row names the columns (a blank or repeated one becomes 列N); a
// file without one gets 姓名 and 邮箱 where the values show them, else 列N.
QString CopyCsvIntoSqlite(const QString& csvPath, const QString& databasePath);

// The name and e-mail fields among a table's, by their names (姓名, name,
// 联系人 ...; 邮箱, 电子邮件, email, mail ..., case ignored); empty when none.
struct GuessedFields {
  QString name;
  QString email;
};
GuessedFields GuessNameAndEmailFields(const QStringList& fields);

}  // namespace recipients
