/*
 * Turns a file someone picked into a connection string the import can open: a SQLite file is used
 * directly, an Access file goes through an ODBC driver found in the driver manager's ini files,
 * and a CSV/TSV file is first copied into a SQLite table. DbFileKindOf chooses the branch in
 * ConnectionStringOfFile. The CSV branch runs CopyCsvIntoSqlite, which plans the text import,
 * gathers the records, names the columns and writes the table through WriteTable on a connection
 * of its own. GuessNameAndEmailFields then suggests the name and address columns from a table's
 * field names.
 */
#include "recipients/DbFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/qt/TextBoundary.h"
#include "recipients/ColumnMapping.h"
#include "recipients/DbSource.h"
#include "recipients/DelimitedText.h"
#include "recipients/FileImport.h"

namespace recipients {

namespace {

// QString::toStdString gives UTF-8, the encoding the exception messages here are built in.
std::string Utf8(const QString& text) { return text.toStdString(); }

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// Compares the first 16 bytes with SQLite's file header, trailing NUL included. A file that cannot
// be opened, or is shorter than 16 bytes, gives false, and the caller then goes by the extension.
bool StartsLikeSqlite(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return file.read(16) == QByteArray("SQLite format 3\0", 16);
}

// A line such as "[PostgreSQL Unicode]" gives "PostgreSQL Unicode". The size check drops "[]", and
// a file that cannot be opened gives an empty list.
QStringList SectionsOf(const QString& iniPath) {
  QStringList sections;
  QFile file(iniPath);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return sections;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.size() < 3 || !line.startsWith(QLatin1Char('[')) || !line.endsWith(QLatin1Char(']'))) continue;
    const QString name = line.mid(1, line.size() - 2).trimmed();
    // The driver manager's own settings, not drivers.
    if (name.compare(QStringLiteral("ODBC"), Qt::CaseInsensitive) == 0 ||
        name.compare(QStringLiteral("ODBC Drivers"), Qt::CaseInsensitive) == 0) {
      continue;
    }
    if (!name.isEmpty()) sections << name;
  }
  return sections;
}

// Inner quotes are doubled, so my"t becomes "my""t"; a header with blanks or quotes can then be
// used as a column name.
QString QuotedIdentifier(const QString& name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Gives one name per column, up to `width`, the field count of the widest record. A name that is
// empty or repeated (compared case-folded) becomes 列N, where N is the 1-based column. Example: the
// header "Email,email," gives Email, 列2, 列3. The fallback names are also put in `seen`, so a later
// header equal to one of them becomes its own 列N.
QStringList ColumnNames(const std::vector<std::string>& header, size_t width, const ColumnMapping& mapping) {
  QStringList names;
  QSet<QString> seen;
  for (size_t c = 0; c < width; ++c) {
    QString name;
    if (mapping.headerRow && c < header.size()) {
      name = QString::fromStdString(std::string(TrimmedField(header[c])));
    } else if (!mapping.headerRow && static_cast<int>(c) == mapping.emailColumn) {
      name = QStringLiteral("邮箱");
    } else if (!mapping.headerRow && static_cast<int>(c) == mapping.nameColumn) {
      name = QStringLiteral("姓名");
    }
    if (name.isEmpty() || seen.contains(name.toCaseFolded())) name = QStringLiteral("列%1").arg(c + 1);
    seen.insert(name.toCaseFolded());
    names << name;
  }
  return names;
}

// Writes the rows through a connection of its own, closed before it goes.
void WriteTable(const QString& databasePath, const QString& table, const QStringList& columns,
                const std::vector<std::vector<std::string>>& rows) {
  // The counter gives each call its own connection name, so a copy never reuses a connection still
  // registered by an earlier call.
  static int next = 0;
  const QString connection = QStringLiteral("bulkmail-csv-%1").arg(++next);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(databasePath);
    // Closes the connection before throwing, so the provider's text reaches the caller as a
    // DbError.
    const auto fail = [&db](const QSqlError& error) {
      const std::string text = error.text().toStdString();
      db.close();
      throw DbError("无法保存 CSV 文件的内容：" + text);
    };
    if (!db.open()) fail(db.lastError());
    QStringList definitions;
    for (const QString& column : columns) definitions << QuotedIdentifier(column) + QStringLiteral(" TEXT");
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(QuotedIdentifier(table), definitions.join(QStringLiteral(", "))))) {
      fail(query.lastError());
    }
    // All inserts run in one transaction, committed after the last row.
    db.transaction();
    QStringList marks;
    // One "?" per column, so each statement binds exactly columns.size() values.
    for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    if (!query.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(QuotedIdentifier(table), marks.join(QLatin1Char(','))))) {
      fail(query.lastError());
    }
    for (const std::vector<std::string>& row : rows) {
      for (qsizetype c = 0; c < columns.size(); ++c) {
        const auto at = static_cast<size_t>(c);
        // A record shorter than the table gets an empty QString for each field it lacks.
        query.bindValue(static_cast<int>(c), at < row.size() ? QString::fromStdString(row[at]) : QString());
      }
      if (!query.exec()) fail(query.lastError());
    }
    db.commit();
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
}

bool ContainsAny(const QString& field, std::initializer_list<const char*> parts) {
  for (const char* part : parts) {
    if (field.contains(QString::fromUtf8(part), Qt::CaseInsensitive)) return true;
  }
  return false;
}

}  // namespace

// The header bytes are checked before the extension, so a SQLite file named "list.txt" still opens
// as SQLite. Only when the header does not match does the suffix decide, compared in lower case.
DbFileKind DbFileKindOf(const QString& path) {
  if (!QFileInfo(path).isFile()) throw DbError("文件“" + Utf8(FileNameOf(path)) + "”不存在");
  if (StartsLikeSqlite(path)) return DbFileKind::Sqlite;
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QStringLiteral("mdb") || suffix == QStringLiteral("accdb")) return DbFileKind::Access;
  if (suffix == QStringLiteral("csv") || suffix == QStringLiteral("tsv") || suffix == QStringLiteral("txt")) {
    return DbFileKind::Csv;
  }
  if (suffix == QStringLiteral("db") || suffix == QStringLiteral("sqlite") || suffix == QStringLiteral("sqlite3") ||
      suffix == QStringLiteral("db3")) {
    return DbFileKind::Sqlite;
  }
  throw DbError("无法识别文件“" + Utf8(FileNameOf(path)) +
                "”的类型：请选择 SQLite 数据库、Access 数据库（.mdb/.accdb）或 CSV 文件");
}

// Reads $ODBCSYSINI/$ODBCINSTINI when the folder is set, else /etc/ plus the file name, and then
// ~/.odbcinst.ini. A driver listed in both files is kept once, in the order first seen.
QStringList OdbcDriverNames() {
  QStringList files;
  const QString folder = qEnvironmentVariable("ODBCSYSINI");
  const QString name = qEnvironmentVariable("ODBCINSTINI", QStringLiteral("odbcinst.ini"));
  files << (folder.isEmpty() ? QStringLiteral("/etc/") + name : QDir(folder).filePath(name));
  if (const QString home = QDir::homePath(); !home.isEmpty()) files << QDir(home).filePath(QStringLiteral(".odbcinst.ini"));
  QStringList drivers;
  for (const QString& file : files) {
    for (const QString& driver : SectionsOf(file)) {
      if (!drivers.contains(driver)) drivers << driver;
    }
  }
  return drivers;
}

// Takes the first name in list order that holds "access" or "mdb" in any case; an empty list gives
// nothing.
std::optional<QString> AccessDriverOf(const QStringList& drivers) {
  for (const QString& driver : drivers) {
    if (ContainsAny(driver, {"access", "mdb"})) return driver;
  }
  return std::nullopt;
}

// The absolute path, as code page bytes, is quoted for the connection string parser in the SQLite
// case. It is braced with QuoteOdbcValue in the Access case, because that part is handed as typed
// to the ODBC driver manager.
std::string ConnectionStringOfFile(const QString& path, const QString& csvDatabase) {
  const std::string file = platform::qt::FromQString(QFileInfo(path).absoluteFilePath());
  switch (DbFileKindOf(path)) {
    case DbFileKind::Sqlite:
      return "Provider=SQLite;Data Source=" + QuoteConnectionValue(file);
    case DbFileKind::Access: {
      const std::optional<QString> driver = AccessDriverOf(OdbcDriverNames());
      if (!driver) {
        throw DbError(
            "这台电脑上没有配置读取 Access 数据库（.mdb/.accdb）的 ODBC 驱动程序。请先安装并配置这样的驱动程序，"
            "或者在 Access 中把表导出为 CSV 文件，再打开那个文件");
      }
      // Driver names hold blanks and parentheses: braced, as ODBC writes them.
      return "Provider=ODBC;Driver={" + platform::qt::FromQString(*driver) + "};DBQ=" + QuoteOdbcValue(file);
    }
    // The copy replaces `csvDatabase`, and the string points at that copy, not at the CSV file.
    case DbFileKind::Csv:
      CopyCsvIntoSqlite(path, csvDatabase);
      return "Provider=SQLite;Data Source=" + QuoteConnectionValue(platform::qt::FromQString(csvDatabase));
  }
  // Reached only for a value outside the enum.
  return {};
}

// PlanTextImport works on the whole file's bytes and decides the encoding, the delimiter and
// whether the first row is a header.
QString CopyCsvIntoSqlite(const QString& csvPath, const QString& databasePath) {
  const TextImportPlan plan =
      PlanTextImport(platform::ReadWholeFile(QFile::encodeName(csvPath).toStdString()), csvPath.toStdString());
  if (!plan.IsTable()) {
    throw DbError("文件“" + Utf8(FileNameOf(csvPath)) +
                  "”不是分列的表格（没有逗号、分号或制表符分隔的列）：每行一个地址的文件请用“从文件导入”");
  }
  std::vector<std::vector<std::string>> rows;
  size_t width = 0;
  delimited::ForEachRecord(plan.text, plan.delimiter, [&](const delimited::Record& record) {
    // Records flagged too long are left out and do not widen the table.
    if (record.tooLong) return true;
    width = std::max(width, record.fields.size());
    rows.push_back(record.fields);
    return true;
  });
  std::vector<std::string> header;
  // The header row is taken out of `rows` only when the plan's mapping says there is one.
  if (plan.guess.mapping.headerRow && !rows.empty()) {
    header = std::move(rows.front());
    rows.erase(rows.begin());
  }
  // The table is named after the file name without its last suffix ("a.b.csv" gives "a.b"); a
  // blank name becomes 表1.
  QString table = QFileInfo(csvPath).completeBaseName().trimmed();
  if (table.isEmpty()) table = QStringLiteral("表1");
  // Removing the old file first means CREATE TABLE does not meet a table from an earlier copy.
  QFile::remove(databasePath);
  WriteTable(databasePath, table, ColumnNames(header, width, plan.guess.mapping), rows);
  return table;
}

// Makes two passes over the names. The first uses the header recognisers and keeps the first match
// of each kind; the second falls back to substring matches for whatever is still empty. In the
// second pass a field already taken as the address cannot become the name. Example:
// "EmailAddress", "CustomerName" give email EmailAddress and name CustomerName.
GuessedFields GuessNameAndEmailFields(const QStringList& fields) {
  GuessedFields guess;
  for (const QString& field : fields) {
    const std::string utf8 = field.toStdString();
    if (guess.name.isEmpty() && IsNameHeader(utf8)) guess.name = field;
    if (guess.email.isEmpty() && IsEmailHeader(utf8)) guess.email = field;
  }
  // A name that only holds the word: "EmailAddress", "客户邮箱".
  for (const QString& field : fields) {
    if (guess.email.isEmpty() && ContainsAny(field, {"mail", "邮箱", "邮件"})) guess.email = field;
    if (guess.name.isEmpty() && field != guess.email && ContainsAny(field, {"姓名", "联系人", "name"})) guess.name = field;
  }
  return guess;
}

}  // namespace recipients
