/*
 * Keeps the suppression list in an SQLite file through Qt SQL. The private Db class owns one
 * uniquely named connection: it creates the file privately, sets WAL and a busy timeout, and makes
 * the four tables. Each public method prepares a statement on that connection, binds keys made by
 * SuppressionKey as raw bytes, and turns any SQL error into std::runtime_error through Failure.
 * The suppressed table holds the entries and sent holds where campaigns went. soft_bounces counts
 * distinct bounce sources per key until the limit adds the address. pending holds findings until
 * Decide. ImportCsv and RecordSent each write in one transaction that is rolled back on any
 * exception.
 */
#include "campaign/SuppressionList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <array>
#include <atomic>
#include <stdexcept>
#include <utility>

#include "campaign/ReasonsCsv.h"
#include "campaign/RunJournal.h"
#include "platform/AsciiText.h"
#include "platform/FileReplacement.h"
#include "platform/System.h"
#include "platform/qt/TextBoundary.h"
#include "platform/LocalClock.h"

namespace campaign {

namespace {

// KindName, KindFromName and ImportCsv all scan this table, and these names are what the kind
// column stores.
constexpr std::array<std::pair<SuppressionKind, std::string_view>, 4> kKindNames = {{
    {SuppressionKind::Unsubscribed, "unsubscribed"},
    {SuppressionKind::HardBounce, "hard-bounce"},
    {SuppressionKind::RepeatedSoftBounce, "soft-bounces"},
    {SuppressionKind::Manual, "manual"},
}};

// The key is the primary key: Contains, Add and Remove are lookups. The
// address column keeps the form first typed, for the user to read.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS suppressed (key BLOB PRIMARY KEY, address BLOB, kind TEXT, date TEXT, source BLOB)",
    "CREATE TABLE IF NOT EXISTS sent (key BLOB PRIMARY KEY, campaign BLOB, date TEXT)",
    "CREATE TABLE IF NOT EXISTS soft_bounces (key BLOB, source BLOB, date TEXT, PRIMARY KEY (key, source))",
    "CREATE TABLE IF NOT EXISTS pending (id INTEGER PRIMARY KEY AUTOINCREMENT, address BLOB, detail BLOB, "
    "source BLOB, date TEXT)",
};

// Copies the bytes unchanged, so code page text is stored as a BLOB and never reinterpreted as
// UTF-8.
QByteArray Bytes(std::string_view text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

// The reverse of Bytes: the column's raw bytes, as stored.
std::string Text(const QVariant& value) { return value.toByteArray().toStdString(); }

std::runtime_error Failure(const QSqlError& error) {
  return std::runtime_error("退订与退信名单无法读写：" + error.text().toStdString());
}

// Used for the CSV header and the kind labels, which must match the code page bytes held in
// entries.
std::string CodePage(const QString& text) { return platform::qt::FromQStringLenient(text); }

}  // namespace

// A kind missing from kKindNames gives "manual".
std::string_view KindName(SuppressionKind kind) {
  for (const auto& [value, name] : kKindNames) {
    if (value == kind) return name;
  }
  return "manual";
}

// Exact, case-sensitive match; an unknown name gives nullopt, which the readers below turn into
// Manual.
std::optional<SuppressionKind> KindFromName(std::string_view name) {
  for (const auto& [value, known] : kKindNames) {
    if (known == name) return value;
  }
  return std::nullopt;
}

QString KindLabel(SuppressionKind kind) {
  switch (kind) {
    case SuppressionKind::Unsubscribed:
      return QStringLiteral("退订");
    case SuppressionKind::HardBounce:
      return QStringLiteral("硬退信");
    case SuppressionKind::RepeatedSoftBounce:
      return QStringLiteral("多次软退信");
    case SuppressionKind::Manual:
      break;
  }
  return QStringLiteral("手动");
}

std::string SuppressionKey(std::string_view address) {
  const std::string_view trimmed = platform::ascii::Trim(address);
  const std::size_t at = trimmed.rfind('@');
  if (at == std::string_view::npos) return std::string(trimmed);
  return std::string(trimmed.substr(0, at + 1)) + platform::ascii::LowerCase(trimmed.substr(at + 1));
}

// The one connection, opened with the list and closed with it.
class SuppressionList::Db {
 public:
  // The counter gives each Db its own Qt connection name, so two lists open at once never share or
  // replace a connection.
  explicit Db(const QString& path)
      : name_(QStringLiteral("suppression-%1").arg(counter_.fetch_add(1))) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    try {
      // Every address a campaign went to is in it: the user's alone.
      platform::CreatePrivateFile(QFile::encodeName(path).toStdString());
    } catch (const std::exception& error) {
      // A throwing constructor runs no destructor, so the registered connection name is removed
      // here before rethrowing.
      Close();
      throw std::runtime_error(std::string("退订与退信名单无法创建：") + error.what());
    }
    db_.setDatabaseName(path);
    if (!db_.open()) {
      const QSqlError error = db_.lastError();
      Close();
      throw Failure(error);
    }
    // WAL lets readers work while one writer writes; busy_timeout makes a locked file wait up to
    // 5000 ms before a statement fails.
    for (const char* statement : {"PRAGMA journal_mode=WAL", "PRAGMA busy_timeout=5000"}) Exec(statement);
    // IF NOT EXISTS makes opening an existing file leave its tables and rows as they are.
    for (const char* statement : kSchema) Exec(statement);
  }
  ~Db() { Close(); }

  void Exec(const char* statement) {
    QSqlQuery query(db_);
    if (!query.exec(QString::fromLatin1(statement))) throw Failure(query.lastError());
  }

  // Statements use ? placeholders, filled in order by addBindValue or by position with bindValue.
  QSqlQuery Prepare(const char* statement) const {
    QSqlQuery query(db_);
    if (!query.prepare(QString::fromLatin1(statement))) throw Failure(query.lastError());
    return query;
  }

  static void Run(QSqlQuery& query) {
    if (!query.exec()) throw Failure(query.lastError());
  }

  void Begin() {
    if (!db_.transaction()) throw Failure(db_.lastError());
  }
  // On a failed commit the transaction is rolled back so it is not left open. The error is copied
  // first because the rollback could replace lastError.
  void Commit() {
    if (!db_.commit()) {
      const QSqlError error = db_.lastError();
      db_.rollback();
      throw Failure(error);
    }
  }
  void Rollback() { db_.rollback(); }

 private:
  // The handle is dropped before removeDatabase, so no copy of the connection is still held when
  // Qt removes the name.
  void Close() {
    if (db_.isValid()) db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
  }

  // Shared by every instance and thread; fetch_add keeps names distinct.
  static inline std::atomic<int> counter_{0};
  QString name_;
  QSqlDatabase db_;
};

// db_ is built from path_, because path has been moved from; this needs path_ declared before db_.
SuppressionList::SuppressionList(QString path) : path_(std::move(path)), db_(std::make_unique<Db>(path_)) {}

SuppressionList::~SuppressionList() = default;

QString SuppressionList::DefaultPath() {
  return QFileInfo(RunJournal::DefaultPath()).dir().filePath(QStringLiteral("suppression.sqlite"));
}

bool SuppressionList::Contains(std::string_view address) const {
  QSqlQuery query = db_->Prepare("SELECT 1 FROM suppressed WHERE key = ?");
  query.addBindValue(Bytes(SuppressionKey(address)));
  Db::Run(query);
  return query.next();
}

// An empty key returns false without a query. INSERT OR IGNORE leaves an existing entry untouched,
// and then numRowsAffected is 0. The stored address is trimmed but keeps its typed case.
bool SuppressionList::Add(std::string_view address, SuppressionKind kind, std::string_view source) {
  const std::string key = SuppressionKey(address);
  if (key.empty()) return false;
  QSqlQuery query = db_->Prepare("INSERT OR IGNORE INTO suppressed (key, address, kind, date, source) VALUES (?, ?, ?, ?, ?)");
  query.addBindValue(Bytes(key));
  query.addBindValue(Bytes(platform::ascii::Trim(address)));
  const std::string_view name = KindName(kind);
  query.addBindValue(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
  query.addBindValue(QString::fromStdString(platform::LocalTimestamp()));
  query.addBindValue(Bytes(source));
  Db::Run(query);
  return query.numRowsAffected() > 0;
}

bool SuppressionList::Remove(std::string_view address) {
  QSqlQuery query = db_->Prepare("DELETE FROM suppressed WHERE key = ?");
  query.addBindValue(Bytes(SuppressionKey(address)));
  Db::Run(query);
  return query.numRowsAffected() > 0;
}

// Reads every row in key order and filters in C++; an empty text keeps all of them.
std::vector<SuppressionEntry> SuppressionList::Search(std::string_view text) const {
  QSqlQuery query = db_->Prepare("SELECT address, kind, date, source FROM suppressed ORDER BY key");
  Db::Run(query);
  std::vector<SuppressionEntry> found;
  while (query.next()) {
    SuppressionEntry entry;
    entry.address = Text(query.value(0));
    // An unknown stored kind reads as Manual.
    entry.kind = KindFromName(query.value(1).toString().toStdString()).value_or(SuppressionKind::Manual);
    entry.date = query.value(2).toString().toStdString();
    entry.source = Text(query.value(3));
    // The bytes of a GBK character are never split: FindText folds ASCII
    // letters only.
    if (!text.empty() && platform::ascii::FindText(entry.address, text) == std::string_view::npos &&
        platform::ascii::FindText(entry.source, text) == std::string_view::npos) {
      continue;
    }
    found.push_back(std::move(entry));
  }
  return found;
}

std::unordered_set<std::string> SuppressionList::Keys() const {
  QSqlQuery query = db_->Prepare("SELECT key FROM suppressed");
  Db::Run(query);
  std::unordered_set<std::string> keys;
  while (query.next()) keys.insert(Text(query.value(0)));
  return keys;
}

std::unordered_map<std::string, SuppressionKind> SuppressionList::KindsByKey() const {
  QSqlQuery query = db_->Prepare("SELECT key, kind FROM suppressed");
  // Forward-only lets Qt drop rows already read, which matters for a list of many addresses.
  query.setForwardOnly(true);
  Db::Run(query);
  std::unordered_map<std::string, SuppressionKind> kinds;
  while (query.next()) {
    kinds.emplace(Text(query.value(0)),
                  KindFromName(query.value(1).toString().toStdString()).value_or(SuppressionKind::Manual));
  }
  return kinds;
}

// Entries come from Search with no text, so they are in key order. Kinds are written as code page
// Chinese labels, which ImportCsv recognises again.
std::string SuppressionList::ExportCsv() const {
  std::string csv = CodePage(QStringLiteral("地址,类型,日期,来源")) + "\r\n";
  for (const SuppressionEntry& entry : Search({})) {
    csv += CsvField(entry.address) + ',' + CsvField(CodePage(KindLabel(entry.kind))) + ',' + CsvField(entry.date) +
           ',' + CsvField(entry.source) + "\r\n";
  }
  return csv;
}

// Everything is in one transaction: a failure on any row undoes every row added before it.
int SuppressionList::ImportCsv(std::string_view csv) {
  int added = 0;
  std::size_t at = 0;
  db_->Begin();
  try {
    while (at < csv.size()) {
      std::vector<std::string> fields = ReadCsvRecord(csv, at);
      for (std::string& field : fields) field = CsvCellValue(std::move(field));
      // Address is the first cell, so a file of bare addresses, one per line, is accepted.
      const std::string_view address = platform::ascii::Trim(fields[0]);
      // The header line, blank lines and anything that is no address.
      if (address.find('@') == std::string_view::npos) continue;
      SuppressionKind kind = SuppressionKind::Manual;
      if (fields.size() > 1) {
        const std::string_view named = platform::ascii::Trim(fields[1]);
        for (const auto& [value, name] : kKindNames) {
          // Accepts either the stored name or the label, so "hard-bounce" and 硬退信 both give
          // HardBounce; any other text leaves Manual.
          if (named == name || named == CodePage(KindLabel(value))) kind = value;
        }
      }
      const std::string source = fields.size() > 3 ? fields[3] : std::string();
      // An address already listed is neither counted nor changed, and the file's date is not
      // applied to it.
      if (!Add(address, kind, source)) continue;
      ++added;
      if (fields.size() > 2 && !platform::ascii::Trim(fields[2]).empty()) {
        // The date the file gives is when the address was first dropped.
        QSqlQuery query = db_->Prepare("UPDATE suppressed SET date = ? WHERE key = ?");
        query.addBindValue(QString::fromStdString(std::string(platform::ascii::Trim(fields[2]))));
        query.addBindValue(Bytes(SuppressionKey(address)));
        Db::Run(query);
      }
    }
    db_->Commit();
  } catch (...) {
    db_->Rollback();
    throw;
  }
  return added;
}

// One prepared statement is rebound for each address, and all rows share one timestamp. INSERT OR
// REPLACE keeps only the latest campaign and date per key.
void SuppressionList::RecordSent(const std::vector<std::string>& addresses, std::string_view campaign) {
  if (addresses.empty()) return;
  const QString now = QString::fromStdString(platform::LocalTimestamp());
  db_->Begin();
  try {
    QSqlQuery query = db_->Prepare("INSERT OR REPLACE INTO sent (key, campaign, date) VALUES (?, ?, ?)");
    for (const std::string& address : addresses) {
      query.bindValue(0, Bytes(SuppressionKey(address)));
      query.bindValue(1, Bytes(campaign));
      query.bindValue(2, now);
      Db::Run(query);
    }
    db_->Commit();
  } catch (...) {
    db_->Rollback();
    throw;
  }
}

bool SuppressionList::WasSentTo(std::string_view address) const {
  QSqlQuery query = db_->Prepare("SELECT 1 FROM sent WHERE key = ?");
  query.addBindValue(Bytes(SuppressionKey(address)));
  Db::Run(query);
  return query.next();
}

// The (key, source) primary key with OR IGNORE counts each source once. With limit 3, bounces from
// campaigns A, B, A, C give 1, 2, 2, 3, and the third distinct source adds the address. A limit of
// 0 or less never adds it, and an address already listed stays as first entered.
int SuppressionList::CountSoftBounce(std::string_view address, std::string_view source) {
  const QByteArray key = Bytes(SuppressionKey(address));
  {
    QSqlQuery insert = db_->Prepare("INSERT OR IGNORE INTO soft_bounces (key, source, date) VALUES (?, ?, ?)");
    insert.addBindValue(key);
    insert.addBindValue(Bytes(source));
    insert.addBindValue(QString::fromStdString(platform::LocalTimestamp()));
    Db::Run(insert);
  }
  QSqlQuery count = db_->Prepare("SELECT COUNT(*) FROM soft_bounces WHERE key = ?");
  count.addBindValue(key);
  Db::Run(count);
  const int bounces = count.next() ? count.value(0).toInt() : 0;
  if (softBounceLimit_ > 0 && bounces >= softBounceLimit_) {
    Add(address, SuppressionKind::RepeatedSoftBounce, source);
  }
  return bounces;
}

// No duplicate check: each call adds a new row, and the returned id is what Decide takes.
std::int64_t SuppressionList::AddPending(std::string_view address, std::string_view detail, std::string_view source) {
  QSqlQuery query = db_->Prepare("INSERT INTO pending (address, detail, source, date) VALUES (?, ?, ?, ?)");
  query.addBindValue(Bytes(platform::ascii::Trim(address)));
  query.addBindValue(Bytes(detail));
  query.addBindValue(Bytes(source));
  query.addBindValue(QString::fromStdString(platform::LocalTimestamp()));
  Db::Run(query);
  return query.lastInsertId().toLongLong();
}

std::vector<PendingEntry> SuppressionList::Pending() const {
  QSqlQuery query = db_->Prepare("SELECT id, address, detail, source, date FROM pending ORDER BY id");
  Db::Run(query);
  std::vector<PendingEntry> pending;
  while (query.next()) {
    pending.push_back({query.value(0).toLongLong(), Text(query.value(1)), Text(query.value(2)), Text(query.value(3)),
                       query.value(4).toString().toStdString()});
  }
  return pending;
}

// An unknown id does nothing. finish() releases the SELECT before the insert and delete run on the
// same connection.
void SuppressionList::Decide(std::int64_t id, bool add, SuppressionKind kind) {
  QSqlQuery find = db_->Prepare("SELECT address, source FROM pending WHERE id = ?");
  find.addBindValue(static_cast<qlonglong>(id));
  Db::Run(find);
  if (!find.next()) return;
  const std::string address = Text(find.value(0));
  const std::string source = Text(find.value(1));
  find.finish();
  if (add) Add(address, kind, source);
  QSqlQuery drop = db_->Prepare("DELETE FROM pending WHERE id = ?");
  drop.addBindValue(static_cast<qlonglong>(id));
  Db::Run(drop);
}

}  // namespace campaign
