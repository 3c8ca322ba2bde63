/*
 * Opens a database connection from a connection string and reads records from it as text for the
 * recipient import. DbSource resolves and parses the string, picks the Qt driver by provider and
 * configures it, and registers the connection under a name of its own. Every list or query call
 * goes through Database(), which opens on demand. Query returns DbRecords, which walk the result
 * forward and convert each field to code page bytes or UTF-8. ReplaceListWithRecords feeds those
 * records through a RowOffer into the recipient list, refusing empty addresses.
 */
#include "recipients/DbSource.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/System.h"
#include "platform/qt/TextBoundary.h"
#include "recipients/RecipientList.h"
#include "recipients/RowOffer.h"

namespace recipients {

namespace {

// libpq waits for ever on a host that does not answer; the window is blocked
// while it connects, so a bound is set unless the string gives one.
constexpr const char* kDefaultPgConnectTimeout = "15";

// Each DbSource gets its own name, so several sources can be registered with Qt at once.
QString NewConnectionName() {
  static int next = 0;
  return QStringLiteral("bulkmail-db-%1").arg(++next);
}

// Converts code page bytes to a QString.
QString Q(std::string_view bytes) { return platform::qt::ToQString(bytes); }

// Messages of exceptions are UTF-8: the default error box reads them so.
std::string Utf8(std::string_view bytes) { return platform::System::AnsiCodePage().ToUtf8Lenient(bytes); }

// Uses the database's own text first, then the driver's, then a fixed sentence, so the message is
// never empty.
std::string ProviderMessage(const QSqlError& error) {
  QString text = error.databaseText().trimmed();
  if (text.isEmpty()) text = error.driverText().trimmed();
  if (text.isEmpty()) text = QStringLiteral("数据库报告了错误，但没有说明");
  return text.toStdString();
}

// Most field values are plain ASCII, the same bytes in every code page: they
// skip the conversion.
bool AsciiOnly(const QString& text, std::string& out) {
  // `out` is sized beforehand and filled unit by unit. On false it holds a partial copy, which the
  // caller ignores.
  out.resize(static_cast<size_t>(text.size()));
  const QChar* units = text.constData();
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (units[i].unicode() >= 0x80) return false;
    out[static_cast<size_t>(i)] = static_cast<char>(units[i].unicode());
  }
  return true;
}

// SQLite breaks out of the switch to the shared default, QSQLITE.
const char* DriverName(DbProvider provider) {
  switch (provider) {
    case DbProvider::PostgreSql:
      return "QPSQL";
    case DbProvider::Odbc:
      return "QODBC";
    case DbProvider::Sqlite:
      break;
  }
  return "QSQLITE";
}

// Takes the first of "Data Source" or "Database"; a missing or blank value is refused before any
// file check.
void ConfigureSqlite(QSqlDatabase& db, const ConnectionString& cs) {
  const std::optional<std::string> file = cs.ValueOfAny({"Data Source", "Database"});
  if (!file || IsBlank(*file)) throw DbError("连接字符串中没有指定数据库文件（“Data Source=”）");
  const QString path = Q(*file);
  // Opening a missing file would create an empty database and show no tables.
  if (path != QStringLiteral(":memory:") && !QFileInfo(path).isFile()) {
    throw DbError("数据库文件“" + Utf8(*file) + "”不存在");
  }
  db.setDatabaseName(path);
}

// Keys that the setters below, or the string's own handling, consume; they are matched in any
// ASCII case and never reach libpq as options.
bool IsPostgresKey(std::string_view key) {
  for (std::string_view known : {"Provider", "Persist Security Info", "File Name", "Host", "Server", "Data Source",
                                 "Port", "Database", "Initial Catalog", "User ID", "User", "UID", "Password", "PWD"}) {
    if (platform::ascii::SameText(key, known)) return true;
  }
  return false;
}

// Keys we do not name ourselves go to libpq as its own options.
QString PostgresOptions(const ConnectionString& cs) {
  // Every other part goes on as key=value joined by ";". Example:
  // "Provider=PostgreSQL;Host=h;sslmode=require" gives "sslmode=require;connect_timeout=15". A
  // "connect_timeout" given in the string replaces the default.
  QStringList options;
  bool timeoutGiven = false;
  for (const ConnectionStringPart& part : cs.Parts()) {
    if (IsPostgresKey(part.key)) continue;
    timeoutGiven = timeoutGiven || platform::ascii::SameText(part.key, "connect_timeout");
    options << Q(part.key) + QLatin1Char('=') + Q(part.value);
  }
  if (!timeoutGiven) options << QStringLiteral("connect_timeout=") + QLatin1String(kDefaultPgConnectTimeout);
  return options.join(QLatin1Char(';'));
}

// A key left out keeps the driver's default. Port must parse as an integer from 1 to 65535, so
// "54a" or "0" is refused.
void ConfigurePostgres(QSqlDatabase& db, const ConnectionString& cs) {
  if (auto host = cs.ValueOfAny({"Host", "Server", "Data Source"})) db.setHostName(Q(*host));
  if (auto port = cs.Value("Port")) {
    bool ok = false;
    const int number = Q(*port).toInt(&ok);
    if (!ok || number <= 0 || number > 65535) throw DbError("端口“" + Utf8(*port) + "”不是有效的端口号");
    db.setPort(number);
  }
  if (auto database = cs.ValueOfAny({"Database", "Initial Catalog"})) db.setDatabaseName(Q(*database));
  if (auto user = cs.ValueOfAny({"User ID", "User", "UID"})) db.setUserName(Q(*user));
  if (auto password = cs.ValueOfAny({"Password", "PWD"})) db.setPassword(Q(*password));
  db.setConnectOptions(PostgresOptions(cs));
}

// Only the parts meant for the driver manager, as typed, become QODBC's database name; a string
// without any is refused.
void ConfigureOdbc(QSqlDatabase& db, const ConnectionString& cs) {
  const std::string odbc = cs.OdbcString();
  if (IsBlank(odbc)) throw DbError("连接字符串中没有给 ODBC 驱动程序管理器的内容");
  db.setDatabaseName(Q(odbc));
}

// Maps the database system that the ODBC driver reports to the way its identifiers are quoted.
IdentifierQuoting OdbcQuoting(QSqlDriver::DbmsType dbms) {
  switch (dbms) {
    case QSqlDriver::PostgreSQL:
    case QSqlDriver::Oracle:
    case QSqlDriver::DB2:
    case QSqlDriver::Interbase:
      return IdentifierQuoting::DoubleQuotes;
    case QSqlDriver::MySqlServer:
      return IdentifierQuoting::Backquotes;
    case QSqlDriver::SQLite:
      return IdentifierQuoting::SqliteBrackets;
    default:
      // SQL Server, Sybase, Access and the unknown: square brackets.
      return IdentifierQuoting::Brackets;
  }
}

}  // namespace

// recordNumber_ counts from 1 for the first record. When next() fails, a valid lastError tells a
// read failure apart from the end of the result.
bool DbRecords::Next() {
  if (query_.next()) {
    ++recordNumber_;
    return true;
  }
  if (query_.lastError().isValid()) throw DbError("读取记录时出错：" + ProviderMessage(query_.lastError()));
  return false;
}

// A NULL field reads as empty text. Byte arrays are returned untouched, ASCII text skips
// conversion, and any other text goes through the code page.
std::string DbRecords::Field(int index) const {
  const QVariant value = query_.value(index);
  if (value.isNull()) return {};
  // Raw bytes are taken as they are: they are already what the row will hold.
  if (value.typeId() == QMetaType::QByteArray) {
    const QByteArray bytes = value.toByteArray();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
  }
  const QString text = value.toString();
  if (std::string ascii; AsciiOnly(text, ascii)) return ascii;
  try {
    return platform::qt::FromQString(text);
  } catch (const platform::CodePageError&) {
    throw DbError("第 " + std::to_string(recordNumber_) + " 条记录的第 " + std::to_string(index + 1) + " 个字段“" +
                  text.toStdString() + "”含有本机代码页 " + platform::System::AnsiCodePage().IconvName() +
                  " 无法表示的字符");
  }
}

// Byte arrays are read as code page bytes and converted leniently; text is returned as UTF-8. This
// path never throws on a character.
std::string DbRecords::FieldUtf8(int index) const {
  const QVariant value = query_.value(index);
  if (value.isNull()) return {};
  if (value.typeId() == QMetaType::QByteArray) {
    const QByteArray bytes = value.toByteArray();
    return platform::System::AnsiCodePage().ToUtf8Lenient(std::string_view(bytes.constData(), bytes.size()));
  }
  return value.toString().toStdString();
}

bool DbRecords::IsNull(int index) const { return query_.value(index).isNull(); }

DbSource::DbSource() : name_(NewConnectionName()) {}

// Closes the connection, so no registered connection outlives its source.
DbSource::~DbSource() { Close(); }

// Closing first means the next Open uses the new string.
void DbSource::SetConnectionString(std::string text) {
  Close();
  connectionString_ = std::move(text);
}

// The connection must be both registered under name_ and open.
bool DbSource::IsOpen() const {
  return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

// resolvedString_ is cleared even when nothing is registered. The connection is closed before its
// name is removed.
void DbSource::Close() {
  resolvedString_.clear();
  if (!QSqlDatabase::contains(name_)) return;
  QSqlDatabase::database(name_, false).close();
  QSqlDatabase::removeDatabase(name_);
}

// An open connection is kept as it is. Otherwise the steps are: resolve any data link file, parse
// the string, pick and check the driver, then configure and open. Failures of configuring and of
// opening both end up as one DbError with the same prefix.
void DbSource::Open() {
  if (IsOpen()) return;
  Close();
  if (IsBlank(connectionString_)) throw DbError("请先输入连接字符串");
  const std::string resolved = ResolveConnectionString(connectionString_);
  const recipients::ConnectionString cs = recipients::ConnectionString::Parse(resolved);
  provider_ = cs.Provider();
  const QString driver = QLatin1String(DriverName(provider_));
  if (!QSqlDatabase::isDriverAvailable(driver)) {
    throw DbError("没有安装数据库驱动 " + driver.toStdString());
  }
  std::string failure;
  {
    // The handle lives only in this block, so it is released before removeDatabase drops a failed
    // connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name_);
    try {
      if (provider_ == DbProvider::Sqlite) ConfigureSqlite(db, cs);
      if (provider_ == DbProvider::PostgreSql) ConfigurePostgres(db, cs);
      if (provider_ == DbProvider::Odbc) ConfigureOdbc(db, cs);
      if (!db.open()) failure = "无法连接数据库：" + ProviderMessage(db.lastError());
    } catch (const DbError& e) {
      failure = "无法连接数据库：" + std::string(e.what());
    }
  }
  if (!failure.empty()) {
    QSqlDatabase::removeDatabase(name_);
    throw DbError(failure);
  }
  // Set only after a successful opening, so ReportedString is empty while closed.
  resolvedString_ = resolved;
}

std::string DbSource::ReportedString() const { return WithoutPassword(resolvedString_); }

// Opens on demand, so it can throw DbError or ConnectionStringError.
QSqlDatabase DbSource::Database() {
  Open();
  return QSqlDatabase::database(name_, false);
}

// SQLite's internal tables, whose names start with "sqlite_", are dropped; other providers' lists
// are returned as given.
QStringList DbSource::TableNames() {
  const QStringList all = Database().tables(static_cast<QSql::TableType>(QSql::Tables | QSql::Views));
  if (provider_ != DbProvider::Sqlite) return all;
  QStringList user;
  for (const QString& name : all) {
    if (!name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive)) user << name;
  }
  return user;
}

QStringList DbSource::FieldNames(const QString& table) {
  const QSqlRecord record = Database().record(table);
  QStringList names;
  for (int i = 0; i < record.count(); ++i) names << record.fieldName(i);
  return names;
}

// Database() opens first, so provider_ belongs to the current string. Only for ODBC is the quoting
// asked of the driver.
IdentifierQuoting DbSource::Quoting() {
  const QSqlDatabase db = Database();
  switch (provider_) {
    case DbProvider::Sqlite:
      return IdentifierQuoting::SqliteBrackets;
    case DbProvider::PostgreSql:
      return IdentifierQuoting::DoubleQuotes;
    case DbProvider::Odbc:
      break;
  }
  return OdbcQuoting(db.driver()->dbmsType());
}

// Orders matches so that one in the public schema comes first. With "sales.orders", a public table
// with that exact name wins and the name stays whole; otherwise schema "sales" and table "orders"
// are set. No match, or two non-public matches (LIMIT 2 is enough to see this), leaves the name
// whole.
void DbSource::LocateTable(ImportChoice& choice) {
  choice.schema.clear();
  Open();
  if (provider_ != DbProvider::PostgreSql || choice.table.find('.') == std::string::npos) return;
  const QString listed = Q(choice.table);
  QSqlQuery query(Database());
  query.setForwardOnly(true);
  query.prepare(QStringLiteral(
      "SELECT n.nspname = 'public', n.nspname, c.relname FROM pg_catalog.pg_class c "
      "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
      "WHERE (n.nspname = 'public' AND c.relname = ?) OR (n.nspname <> 'public' AND n.nspname || '.' || c.relname = ?) "
      "ORDER BY 1 DESC LIMIT 2"));
  query.addBindValue(listed);
  query.addBindValue(listed);
  if (!query.exec()) throw DbError("查找表时出错：" + ProviderMessage(query.lastError()));
  if (!query.next() || query.value(0).toBool()) return;
  const QString schema = query.value(1).toString();
  const QString table = query.value(2).toString();
  if (query.next()) return;  // "a.b.c" both as a.(b.c) and (a.b).c: the server reports it
  choice.schema = platform::qt::FromQString(schema);
  choice.table = platform::qt::FromQString(table);
}

// The statement is converted from code page bytes and run forward-only, since DbRecords only moves
// forward.
DbRecords DbSource::Query(const std::string& statement) {
  QSqlQuery query(Database());
  query.setForwardOnly(true);
  if (!query.exec(Q(statement))) throw DbError("数据库不能执行导入的查询：" + ProviderMessage(query.lastError()));
  return DbRecords(std::move(query));
}

// Field layout: with withName, the name is field 0 and the address field 1; without it, the
// address is field 0. The other fields follow the address, so with otherFields {"city"} and a
// name, city is field 2.
ImportSummary ReplaceListWithRecords(TRecipientList& list, DbRecords& records, bool withName,
                                     std::vector<std::string> otherFields) {
  list.Clear();
  RowOffer offer(0);
  const int addressField = withName ? 1 : 0;
  const size_t otherCount = otherFields.size();
  offer.SetFieldNames(std::move(otherFields));
  std::vector<std::string> values;
  try {
    while (records.Next()) {
      values.clear();
      for (size_t i = 0; i < otherCount; ++i) values.push_back(records.FieldUtf8(addressField + 1 + static_cast<int>(i)));
      const std::string name = withName ? records.FieldUtf8(0) : std::string();
      const std::string address = records.FieldUtf8(addressField);
      const std::string shown = withName ? name + "," + address : address;
      const auto number = static_cast<size_t>(records.RecordNumber());
      // NULL is tested before blank text so the two get different reasons; FieldUtf8 alone would
      // read both as empty.
      if (records.IsNull(addressField)) {
        offer.Refuse(number, shown, "邮件地址为空（NULL）");
      } else if (IsBlank(address)) {
        offer.Refuse(number, shown, "邮件地址为空");
      } else {
        offer.Offer(number, shown, name, address, values);
      }
    }
  } catch (...) {
    offer.Finish(list);
    throw;
  }
  return offer.Finish(list);
}

}  // namespace recipients
