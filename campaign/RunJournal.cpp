#include "campaign/RunJournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <sstream>

#include "platform/FileReplacement.h"

namespace campaign {

namespace {

QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }
std::string Text(const QVariant& value) { return value.toByteArray().toStdString(); }

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS rows (position INTEGER PRIMARY KEY, list_index INTEGER, name BLOB, "
    "address BLOB, state INTEGER, error_class TEXT, code INTEGER, enhanced_code TEXT, text BLOB, time TEXT)",
    "CREATE TABLE IF NOT EXISTS message (key TEXT PRIMARY KEY, value BLOB)",
};

void Exec(QSqlQuery& query) {
  if (!query.exec()) throw std::runtime_error(query.lastError().text().toStdString());
}

void Exec(const QSqlDatabase& db, const char* statement) {
  QSqlQuery query(db);
  if (!query.exec(QString::fromLatin1(statement))) throw std::runtime_error(query.lastError().text().toStdString());
}

JournalState StateOf(RowResult result) {
  switch (result) {
    case RowResult::Sent:
      return JournalState::Sent;
    case RowResult::Failed:
      return JournalState::Failed;
    case RowResult::Unknown:
      return JournalState::Unknown;
    case RowResult::NotSent:
      break;
  }
  return JournalState::NotSent;
}

}  // namespace

RunJournal::RunJournal(QString path) : path_(std::move(path)) {}

RunJournal::~RunJournal() {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [thread, name] : connections_) {
    { QSqlDatabase::database(name, false).close(); }
    QSqlDatabase::removeDatabase(name);
  }
}

QString RunJournal::DefaultPath() {
  QString folder = qEnvironmentVariable("BULKMAIL_CONFIG_DIR");
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  try {
    // The journal names every recipient: its folder is the user's alone.
    platform::MakePrivateFolder(QFile::encodeName(folder).toStdString());
  } catch (const platform::FileError&) {
    // Opening the journal there says why it cannot be.
  }
  return QDir(folder).filePath(QStringLiteral("campaign-journal.sqlite"));
}

// The connection of the calling thread, made on its first use.
QSqlDatabase RunJournal::Connection() {
  const std::lock_guard<std::mutex> lock(mutex_);
  QString& name = connections_[std::this_thread::get_id()];
  if (!name.isEmpty()) return QSqlDatabase::database(name, false);
  std::ostringstream id;
  id << "run-journal-" << this << '-' << std::this_thread::get_id();
  name = QString::fromStdString(id.str());
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  // SQLite gives its WAL and shared memory files the database's mode.
  platform::CreatePrivateFile(QFile::encodeName(path_).toStdString());
  db.setDatabaseName(path_);
  if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
  Exec(db, "PRAGMA journal_mode=WAL");
  Exec(db, "PRAGMA synchronous=NORMAL");
  Exec(db, "PRAGMA busy_timeout=5000");
  for (const char* statement : kSchema) Exec(db, statement);
  return db;
}

void RunJournal::ThreadEnded() {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = connections_.find(std::this_thread::get_id());
  if (found == connections_.end()) return;
  { QSqlDatabase::database(found->second, false).close(); }
  QSqlDatabase::removeDatabase(found->second);
  connections_.erase(found);
}

void RunJournal::Begin(const std::vector<RunRow>& rows, const MessageTemplate& message) {
  QSqlDatabase db = Connection();
  db.transaction();
  Exec(db, "DELETE FROM rows");
  Exec(db, "DELETE FROM message");
  QSqlQuery insert(db);
  insert.prepare(QStringLiteral("INSERT INTO rows (position, list_index, name, address, state) VALUES (?, ?, ?, ?, ?)"));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    insert.addBindValue(static_cast<int>(i));
    insert.addBindValue(rows[i].index);
    insert.addBindValue(Bytes(rows[i].name));
    insert.addBindValue(Bytes(rows[i].address));
    insert.addBindValue(static_cast<int>(JournalState::Queued));
    Exec(insert);
  }
  const std::pair<const char*, std::string> fields[] = {
      {"subject", message.subject},         {"body", message.body},
      {"content_type", message.contentType}, {"charset", message.charSet},
      {"from_name", message.fromName},       {"from_address", message.fromAddress},
      {"receipt", message.requestReceipt ? "1" : ""}, {"receipt_address", message.receiptAddress}};
  QSqlQuery field(db);
  field.prepare(QStringLiteral("INSERT INTO message (key, value) VALUES (?, ?)"));
  for (const auto& [key, value] : fields) {
    field.addBindValue(QString::fromLatin1(key));
    field.addBindValue(Bytes(value));
    Exec(field);
  }
  db.commit();
}

void RunJournal::Rewrite(const std::vector<JournalRow>& rows, const MessageTemplate& message) {
  std::vector<RunRow> plain;
  for (const JournalRow& row : rows) plain.push_back(row.row);
  Begin(plain, message);
  for (const JournalRow& row : rows) {
    if (row.state != JournalState::Queued) SetState(row.row.index, row.state, row.reason);
  }
}

void RunJournal::SetState(int index, JournalState state, const FailureReason& reason) {
  QSqlQuery update(Connection());
  update.prepare(QStringLiteral(
      "UPDATE rows SET state = ?, error_class = ?, code = ?, enhanced_code = ?, text = ?, time = ? "
      "WHERE list_index = ?"));
  update.addBindValue(static_cast<int>(state));
  update.addBindValue(QString::fromLatin1(CauseName(reason.cause).data(), qsizetype(CauseName(reason.cause).size())));
  update.addBindValue(reason.code);
  update.addBindValue(QString::fromStdString(reason.enhancedCode));
  update.addBindValue(Bytes(reason.text));
  update.addBindValue(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  update.addBindValue(index);
  Exec(update);
}

void RunJournal::RowStarted(const RunRow& row) { SetState(row.index, JournalState::Sending, {}); }

void RunJournal::RowFinished(const RunRow& row, const RowOutcome& outcome) {
  SetState(row.index, StateOf(outcome.result), outcome.reason);
}

void RunJournal::EndIfComplete() {
  QSqlDatabase db = Connection();
  QSqlQuery left(db);
  left.prepare(QStringLiteral("SELECT COUNT(*) FROM rows WHERE state IN (?, ?, ?)"));
  left.addBindValue(static_cast<int>(JournalState::Queued));
  left.addBindValue(static_cast<int>(JournalState::Sending));
  left.addBindValue(static_cast<int>(JournalState::NotSent));
  Exec(left);
  if (left.next() && left.value(0).toInt() == 0) Discard();
}

void RunJournal::Discard() {
  QSqlDatabase db = Connection();
  Exec(db, "DELETE FROM rows");
  Exec(db, "DELETE FROM message");
}

std::vector<JournalRow> RunJournal::Unfinished() {
  if (!QFileInfo::exists(path_)) return {};
  QSqlDatabase db = Connection();
  // A row in flight when the program ended may have gone out.
  QSqlQuery inFlight(db);
  inFlight.prepare(QStringLiteral("UPDATE rows SET state = ? WHERE state = ?"));
  inFlight.addBindValue(static_cast<int>(JournalState::Unknown));
  inFlight.addBindValue(static_cast<int>(JournalState::Sending));
  Exec(inFlight);
  QSqlQuery query(db);
  query.prepare(QStringLiteral(
      "SELECT list_index, name, address, state, error_class, code, enhanced_code, text, time FROM rows "
      "ORDER BY position"));
  Exec(query);
  std::vector<JournalRow> rows;
  bool open = false;
  while (query.next()) {
    JournalRow row;
    row.row = RunRow{query.value(0).toInt(), Text(query.value(1)), Text(query.value(2))};
    row.state = static_cast<JournalState>(query.value(3).toInt());
    // Journals written before causes were stored name the exception's class.
    const std::string enhanced = query.value(6).toString().toStdString();
    const std::string text = Text(query.value(7));
    const int code = query.value(5).toInt();
    row.reason = FailureReason{StoredCause(query.value(4).toString().toStdString(), code, enhanced, text), code,
                               enhanced, text};
    row.time = query.value(8).toString().toStdString();
    open = open || row.state == JournalState::Queued || row.state == JournalState::NotSent;
    rows.push_back(std::move(row));
  }
  if (!open) return {};
  return rows;
}

MessageTemplate RunJournal::Message() {
  QSqlQuery query(Connection());
  query.prepare(QStringLiteral("SELECT key, value FROM message"));
  Exec(query);
  MessageTemplate message;
  const std::map<QString, std::string*> fields = {
      {QStringLiteral("subject"), &message.subject},         {QStringLiteral("body"), &message.body},
      {QStringLiteral("content_type"), &message.contentType}, {QStringLiteral("charset"), &message.charSet},
      {QStringLiteral("from_name"), &message.fromName},       {QStringLiteral("from_address"), &message.fromAddress},
      {QStringLiteral("receipt_address"), &message.receiptAddress}};
  while (query.next()) {
    const QString key = query.value(0).toString();
    if (key == QStringLiteral("receipt")) message.requestReceipt = !query.value(1).toByteArray().isEmpty();
    const auto found = fields.find(key);
    if (found != fields.end()) *found->second = Text(query.value(1));
  }
  return message;
}

}  // namespace campaign
