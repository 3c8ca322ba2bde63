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
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "campaign/JournalMarks.h"
#include "platform/FileReplacement.h"
#include "platform/LocalClock.h"

namespace campaign {

namespace {

// The cause as the journal stores it: its stable name.
QString StoredName(const FailureReason& reason) {
  const std::string_view name = CauseName(reason.cause);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

// A reason's four columns, in the order of the rows table.
void BindReason(QSqlQuery& query, const FailureReason& reason) {
  query.addBindValue(StoredName(reason));
  query.addBindValue(reason.code);
  query.addBindValue(QString::fromStdString(reason.enhancedCode));
  query.addBindValue(Bytes(reason.text));
}

std::string Text(const QVariant& value) { return value.toByteArray().toStdString(); }

// Journals written before the attachments, the unsubscribe setting and the
// options were kept open with these statements too: what they lack reads as
// the defaults. The index makes a row's update a lookup, not a scan.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS rows (position INTEGER PRIMARY KEY, list_index INTEGER, name BLOB, "
    "address BLOB, state INTEGER, error_class TEXT, code INTEGER, enhanced_code TEXT, text BLOB, time TEXT)",
    "CREATE INDEX IF NOT EXISTS rows_by_list_index ON rows (list_index)",
    "CREATE TABLE IF NOT EXISTS message (key TEXT PRIMARY KEY, value BLOB)",
    "CREATE TABLE IF NOT EXISTS attachments (position INTEGER PRIMARY KEY, path BLOB, file_name BLOB, "
    "content_type TEXT, size INTEGER)",
    // The list's other columns, so that a resumed row is merged with the
    // values it had: a journal from before them has none.
    "CREATE TABLE IF NOT EXISTS fields (position INTEGER PRIMARY KEY, name BLOB)",
    "CREATE TABLE IF NOT EXISTS row_values (row_position INTEGER, field INTEGER, value BLOB, "
    "PRIMARY KEY (row_position, field))",
};

void Exec(QSqlQuery& query) {
  if (!query.exec()) throw std::runtime_error(query.lastError().text().toStdString());
}

void Exec(const QSqlDatabase& db, const char* statement) {
  QSqlQuery query(db);
  if (!query.exec(QString::fromLatin1(statement))) throw std::runtime_error(query.lastError().text().toStdString());
}

// A transaction that rolls back unless committed, so that a failed write
// leaves the connection usable for the next one.
class Transaction {
 public:
  explicit Transaction(QSqlDatabase& db) : db_(db) {
    if (!db_.transaction()) throw std::runtime_error(db_.lastError().text().toStdString());
  }
  ~Transaction() {
    if (!done_) db_.rollback();
  }
  void Commit() {
    if (!db_.commit()) throw std::runtime_error(db_.lastError().text().toStdString());
    done_ = true;
  }

 private:
  QSqlDatabase& db_;
  bool done_ = false;
};

bool IsOpen(JournalState state) { return state == JournalState::Queued || state == JournalState::NotSent; }

// The message's texts and options, stored as keys and values.
using TextField = std::pair<const char*, std::string MessageTemplate::*>;
constexpr TextField kTextFields[] = {
    {"subject", &MessageTemplate::subject},
    {"body", &MessageTemplate::body},
    {"content_type", &MessageTemplate::contentType},
    {"charset", &MessageTemplate::charSet},
    {"from_name", &MessageTemplate::fromName},
    {"from_address", &MessageTemplate::fromAddress},
    {"receipt_address", &MessageTemplate::receiptAddress},
    {"unsubscribe_url", &MessageTemplate::unsubscribeUrl},
    {"plain_alternative", &MessageTemplate::plainAlternative},
    {"attachment_field", &MessageTemplate::attachmentField},
    {"list_folder", &MessageTemplate::listFolder},
};
using FlagField = std::pair<const char*, bool MessageTemplate::*>;
constexpr FlagField kFlagFields[] = {
    {"receipt", &MessageTemplate::requestReceipt},
    {"list_unsubscribe", &MessageTemplate::listUnsubscribe},
};
using OptionField = std::pair<const char*, int RunOptions::*>;
constexpr OptionField kOptionFields[] = {
    {"option_retries", &RunOptions::retries},         {"option_retry_pause_ms", &RunOptions::retryPauseMs},
    {"option_per_minute", &RunOptions::perMinute},    {"option_per_hour", &RunOptions::perHour},
    {"option_connections", &RunOptions::connections},
};
constexpr const char* kReuseSession = "option_reuse_session";

// The file and SQLite's files beside it.
void RemoveFiles(const QString& path) {
  for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) QFile::remove(path + suffix);
}

}  // namespace

JournalState JournalStateOf(RowResult result) {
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

RowOutcome OutcomeOf(const JournalRow& row) {
  RowOutcome outcome;
  outcome.reason = row.reason;
  switch (row.state) {
    case JournalState::Sent:
      outcome.result = RowResult::Sent;
      break;
    case JournalState::Failed:
      outcome.result = RowResult::Failed;
      break;
    case JournalState::Unknown:
    case JournalState::Sending:
      outcome.result = RowResult::Unknown;
      break;
    case JournalState::Queued:
    case JournalState::NotSent:
      outcome.result = RowResult::NotSent;
      break;
  }
  return outcome;
}

// The thread that owns the journal's Qt connection, and the turn to write.
// Calls run on the writer's thread in the order they came. A mark is
// written by whoever takes the turn first: the sending thread that waits for
// it (with every mark queued before), or the writer, a short while later,
// or before its next call.
class RunJournal::Writer {
 public:
  explicit Writer(QString path) : path_(std::move(path)), marks_(QFile::encodeName(path_).toStdString()) {
    std::ostringstream id;
    id << "run-journal-" << this;
    name_ = QString::fromStdString(id.str());
    thread_ = std::thread([this] { Loop(); });
  }

  ~Writer() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Runs `work` on the writer's thread with the connection and waits for it;
  // what it throws comes out here.
  template <typename Result>
  Result Call(std::function<Result(Writer&)> work) {
    std::packaged_task<Result()> task([this, &work] { return work(*this); });
    std::future<Result> result = task.get_future();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back([&task] { task(); });
    }
    wake_.notify_all();
    return result.get();
  }

  // Queues a mark and gives its number; 0 when the journal can no longer
  // be written. An urgent mark wakes the writer at once, so that its commit
  // runs while the sending thread goes on with the connection.
  //
  // Another mark waits for the next commit somebody needs, or a short
  // while: committing once per outcome would double the commits of every
  // row. An outcome lost to a crash in that while only leaves its row "in
  // flight", which a resume reads as unknown.
  std::uint64_t Queue(JournalMark mark, bool urgent) {
    std::uint64_t number = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_.isEmpty()) return 0;
      pending_.push_back(std::move(mark));
      urgent_ = urgent_ || urgent;
      number = ++queued_;
      if (!urgent_ && pending_.size() < kLooseMarks) return number;
    }
    wake_.notify_all();
    return number;
  }

  // Until the transaction that holds mark `number` has been committed;
  // the calling thread writes it when the writer has not begun to. False
  // when the journal can no longer be written.
  bool WaitFor(std::uint64_t number) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (committed_ < number && failure_.isEmpty()) {
      if (turnTaken_) {
        committed_changed_.wait(lock);
      } else {
        WritePending(lock);
      }
    }
    return committed_ >= number;
  }

  QString Failure() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
  }

  void ClearFailure() {
    const std::lock_guard<std::mutex> lock(mutex_);
    failure_.clear();
  }

  // The connection, opened on first use (the file is made then).
  QSqlDatabase& Db() {
    if (db_.isOpen()) return db_;
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    // SQLite gives its WAL and shared memory files the database's mode.
    platform::CreatePrivateFile(QFile::encodeName(path_).toStdString());
    db_.setDatabaseName(path_);
    if (!db_.open()) {
      const std::string why = db_.lastError().text().toStdString();
      Close();
      throw std::runtime_error(why);
    }
    try {
      Exec(db_, "PRAGMA journal_mode=WAL");
      // In WAL mode a process crash loses nothing committed; only a power
      // loss may take the last commits, and then rows read as in flight.
      Exec(db_, "PRAGMA synchronous=NORMAL");
      Exec(db_, "PRAGMA busy_timeout=5000");
      // One commit for the tables, not one each.
      Transaction transaction(db_);
      for (const char* statement : kSchema) Exec(db_, statement);
      transaction.Commit();
    } catch (...) {
      Close();
      throw;
    }
    return db_;
  }

  // Closes both connections; called with the turn, from a call.
  void Close() {
    marks_.Close();
    CloseDb();
  }

  // Closes both connections and removes the files: a journal whose run is
  // over is not copied into its file first.
  void Remove() {
    // Closed first while the marks' connection is still open, SQLite's
    // connection does not copy the log back either.
    CloseDb();
    marks_.CloseWithoutCheckpoint();
    RemoveFiles(path_);
  }

  const QString& Path() const { return path_; }

 private:
  void CloseDb() {
    if (!db_.isValid()) return;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
  }

  // Outcomes held back at most this long, or until this many wait.
  static constexpr std::chrono::milliseconds kLooseMarkDelay{100};
  static constexpr std::size_t kLooseMarks = 512;

  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const auto due = [this] { return quit_ || urgent_ || !calls_.empty() || pending_.size() >= kLooseMarks; };
      wake_.wait_for(lock, kLooseMarkDelay, due);
      if (turnTaken_) {
        // A sending thread is writing: its end frees the turn.
        committed_changed_.wait(lock, [this] { return !turnTaken_; });
        continue;
      }
      // Marks go before any call that came after them, and before the end.
      if (!pending_.empty()) WritePending(lock);
      if (!calls_.empty()) {
        std::function<void()> call = std::move(calls_.front());
        calls_.pop_front();
        turnTaken_ = true;
        lock.unlock();
        call();
        lock.lock();
        turnTaken_ = false;
        committed_changed_.notify_all();
      } else if (quit_ && pending_.empty()) {
        // Marks queued while the last ones were written go too.
        break;
      }
    }
    lock.unlock();
    Close();
  }

  // Takes the turn and writes every queued mark in one transaction; called
  // and returns with the lock held.
  void WritePending(std::unique_lock<std::mutex>& lock) {
    std::vector<JournalMark> marks;
    marks.swap(pending_);
    urgent_ = false;
    turnTaken_ = true;
    lock.unlock();
    QString failure;
    try {
      marks_.Write(marks);
    } catch (const std::exception& error) {
      failure = QStringLiteral("无法写入发送记录 %1：%2，已停止发送").arg(path_, QString::fromUtf8(error.what()));
    }
    lock.lock();
    turnTaken_ = false;
    if (failure_.isEmpty()) failure_ = failure;
    if (failure_.isEmpty()) committed_ += marks.size();
    committed_changed_.notify_all();
  }

  QString path_;
  QString name_;
  QSqlDatabase db_;     // used on the writer's thread only
  JournalMarks marks_;  // used by whoever holds the turn

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable committed_changed_;
  std::deque<std::function<void()>> calls_;
  std::vector<JournalMark> pending_;
  std::uint64_t queued_ = 0;     // marks handed over
  bool urgent_ = false;          // a pending mark is to be written now
  std::uint64_t committed_ = 0;  // marks written
  bool turnTaken_ = false;       // a thread is writing, or a call is running
  QString failure_;
  bool quit_ = false;
  std::thread thread_;
};

namespace {

void WriteRows(QSqlDatabase& db, const std::vector<JournalRow>& rows) {
  QSqlQuery insert(db);
  insert.prepare(QStringLiteral(
      "INSERT INTO rows (position, list_index, name, address, state, error_class, code, enhanced_code, text, time) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const JournalRow& row = rows[i];
    insert.addBindValue(static_cast<qlonglong>(i));
    insert.addBindValue(row.row.index);
    insert.addBindValue(Bytes(row.row.name));
    insert.addBindValue(Bytes(row.row.address));
    insert.addBindValue(static_cast<int>(row.state));
    BindReason(insert, row.reason);
    insert.addBindValue(QString::fromStdString(row.time));
    Exec(insert);
  }
  QSqlQuery value(db);
  value.prepare(QStringLiteral("INSERT INTO row_values (row_position, field, value) VALUES (?, ?, ?)"));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string>& values = rows[i].row.values;
    for (std::size_t field = 0; field < values.size(); ++field) {
      value.addBindValue(static_cast<qlonglong>(i));
      value.addBindValue(static_cast<qlonglong>(field));
      value.addBindValue(Bytes(values[field]));
      Exec(value);
    }
  }
}

void WriteMessage(QSqlDatabase& db, const MessageTemplate& message, const RunOptions& options) {
  QSqlQuery field(db);
  field.prepare(QStringLiteral("INSERT INTO message (key, value) VALUES (?, ?)"));
  const auto put = [&field](const char* key, const QByteArray& value) {
    field.addBindValue(QString::fromLatin1(key));
    field.addBindValue(value);
    Exec(field);
  };
  for (const auto& [key, member] : kTextFields) put(key, Bytes(message.*member));
  for (const auto& [key, member] : kFlagFields) put(key, QByteArray(message.*member ? "1" : "0"));
  for (const auto& [key, member] : kOptionFields) put(key, QByteArray::number(options.*member));
  put(kReuseSession, QByteArray(options.reuseSession ? "1" : "0"));

  QSqlQuery file(db);
  file.prepare(QStringLiteral(
      "INSERT INTO attachments (position, path, file_name, content_type, size) VALUES (?, ?, ?, ?, ?)"));
  for (std::size_t i = 0; i < message.attachments.size(); ++i) {
    const AttachmentFile& attachment = message.attachments[i];
    file.addBindValue(static_cast<qlonglong>(i));
    file.addBindValue(attachment.path.toUtf8());
    file.addBindValue(attachment.fileName.toUtf8());
    file.addBindValue(attachment.contentType);
    file.addBindValue(static_cast<qlonglong>(attachment.size));
    Exec(file);
  }

  QSqlQuery name(db);
  name.prepare(QStringLiteral("INSERT INTO fields (position, name) VALUES (?, ?)"));
  for (std::size_t i = 0; i < message.fieldNames.size(); ++i) {
    name.addBindValue(static_cast<qlonglong>(i));
    name.addBindValue(Bytes(message.fieldNames[i]));
    Exec(name);
  }
}

std::map<QString, QByteArray> ReadFields(QSqlDatabase& db) {
  QSqlQuery query(db);
  query.prepare(QStringLiteral("SELECT key, value FROM message"));
  Exec(query);
  std::map<QString, QByteArray> fields;
  while (query.next()) fields[query.value(0).toString()] = query.value(1).toByteArray();
  return fields;
}

RunOptions OptionsOf(const std::map<QString, QByteArray>& fields) {
  RunOptions options;
  for (const auto& [key, member] : kOptionFields) {
    const auto found = fields.find(QString::fromLatin1(key));
    if (found != fields.end()) options.*member = found->second.toInt();
  }
  const auto reuse = fields.find(QString::fromLatin1(kReuseSession));
  if (reuse != fields.end()) options.reuseSession = reuse->second == "1";
  return options;
}

void Clear(QSqlDatabase& db) {
  Exec(db, "DELETE FROM rows");
  Exec(db, "DELETE FROM message");
  Exec(db, "DELETE FROM attachments");
  Exec(db, "DELETE FROM fields");
  Exec(db, "DELETE FROM row_values");
}

}  // namespace

RunJournal::RunJournal(QString path) : path_(std::move(path)), writer_(std::make_unique<Writer>(path_)) {}

RunJournal::~RunJournal() = default;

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

void RunJournal::Begin(const std::vector<RunRow>& rows, const MessageTemplate& message, const RunOptions& options) {
  std::vector<JournalRow> fresh;
  fresh.reserve(rows.size());
  for (const RunRow& row : rows) fresh.push_back(JournalRow{row, JournalState::Queued, {}, {}});
  writer_->Call<void>([&](Writer& writer) {
    QSqlDatabase& db = writer.Db();
    Transaction transaction(db);
    Clear(db);
    WriteRows(db, fresh);
    WriteMessage(db, message, options);
    transaction.Commit();
    writer.ClearFailure();
  });
}

void RunJournal::Rewrite(const std::vector<JournalRow>& rows, const MessageTemplate& message) {
  writer_->Call<void>([&](Writer& writer) {
    QSqlDatabase& db = writer.Db();
    Transaction transaction(db);
    const RunOptions options = OptionsOf(ReadFields(db));
    Clear(db);
    WriteRows(db, rows);
    WriteMessage(db, message, options);
    transaction.Commit();
    writer.ClearFailure();
  });
}

void RunJournal::EndIfComplete() {
  try {
    writer_->Call<void>([](Writer& writer) {
      if (!writer.Failure().isEmpty() || !QFileInfo::exists(writer.Path())) return;
      QSqlQuery left(writer.Db());
      left.prepare(QStringLiteral("SELECT COUNT(*) FROM rows WHERE state IN (?, ?, ?)"));
      left.addBindValue(static_cast<int>(JournalState::Queued));
      left.addBindValue(static_cast<int>(JournalState::Sending));
      left.addBindValue(static_cast<int>(JournalState::NotSent));
      Exec(left);
      if (!left.next() || left.value(0).toInt() != 0) return;
      left = QSqlQuery();
      writer.Remove();
    });
  } catch (const std::exception&) {
    // The file stays as it is: a resume reads what it can.
  }
}

void RunJournal::Discard() {
  writer_->Call<void>([](Writer& writer) { writer.Remove(); });
}

std::vector<JournalRow> RunJournal::Unfinished() {
  return writer_->Call<std::vector<JournalRow>>([](Writer& writer) -> std::vector<JournalRow> {
    // Opening a file that is not there would make an empty one.
    if (!QFileInfo::exists(writer.Path())) return {};
    QSqlDatabase& db = writer.Db();
    // A row in flight when the program ended may have gone out.
    QSqlQuery inFlight(db);
    inFlight.prepare(QStringLiteral("UPDATE rows SET state = ? WHERE state = ?"));
    inFlight.addBindValue(static_cast<int>(JournalState::Unknown));
    inFlight.addBindValue(static_cast<int>(JournalState::Sending));
    Exec(inFlight);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT list_index, name, address, state, error_class, code, enhanced_code, text, time, position FROM rows "
        "ORDER BY position"));
    Exec(query);
    std::vector<JournalRow> rows;
    std::map<qlonglong, std::size_t> byPosition;
    bool open = false;
    while (query.next()) {
      byPosition[query.value(9).toLongLong()] = rows.size();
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
      open = open || IsOpen(row.state);
      rows.push_back(std::move(row));
    }
    if (!open) return {};
    QSqlQuery values(db);
    values.setForwardOnly(true);
    values.prepare(QStringLiteral("SELECT row_position, field, value FROM row_values ORDER BY row_position, field"));
    Exec(values);
    while (values.next()) {
      const auto row = byPosition.find(values.value(0).toLongLong());
      const qlonglong field = values.value(1).toLongLong();
      if (row == byPosition.end() || field < 0 || field > 100000) continue;
      std::vector<std::string>& kept = rows[row->second].row.values;
      if (kept.size() <= static_cast<std::size_t>(field)) kept.resize(static_cast<std::size_t>(field) + 1);
      kept[static_cast<std::size_t>(field)] = Text(values.value(2));
    }
    return rows;
  });
}

MessageTemplate RunJournal::Message() {
  return writer_->Call<MessageTemplate>([](Writer& writer) {
    QSqlDatabase& db = writer.Db();
    const std::map<QString, QByteArray> fields = ReadFields(db);
    MessageTemplate message;
    for (const auto& [key, member] : kTextFields) {
      const auto found = fields.find(QString::fromLatin1(key));
      if (found != fields.end()) message.*member = found->second.toStdString();
    }
    for (const auto& [key, member] : kFlagFields) {
      const auto found = fields.find(QString::fromLatin1(key));
      // An older journal wrote "1" or nothing for the receipt.
      if (found != fields.end()) message.*member = found->second == "1";
    }
    QSqlQuery files(db);
    files.prepare(QStringLiteral("SELECT path, file_name, content_type, size FROM attachments ORDER BY position"));
    Exec(files);
    while (files.next()) {
      message.attachments.push_back(AttachmentFile{QString::fromUtf8(files.value(0).toByteArray()),
                                                   QString::fromUtf8(files.value(1).toByteArray()),
                                                   files.value(2).toString(), files.value(3).toLongLong()});
    }
    QSqlQuery names(db);
    names.prepare(QStringLiteral("SELECT name FROM fields ORDER BY position"));
    Exec(names);
    while (names.next()) message.fieldNames.push_back(Text(names.value(0)));
    return message;
  });
}

RunOptions RunJournal::Options() {
  return writer_->Call<RunOptions>([](Writer& writer) { return OptionsOf(ReadFields(writer.Db())); });
}

namespace {

// The mark of the row this sending thread has started: a thread sends one
// row at a time.
thread_local std::uint64_t rowStartMark = 0;

}  // namespace

bool RunJournal::RowStarted(const RunRow& row) {
  rowStartMark = writer_->Queue(JournalMark{row.index, JournalState::Sending, {}, {}}, true);
  return rowStartMark != 0;
}

bool RunJournal::RowTextDue(const RunRow& /*row*/) { return writer_->WaitFor(rowStartMark); }

void RunJournal::RowFinished(const RunRow& row, const RowOutcome& outcome) {
  const JournalState state = JournalStateOf(outcome.result);
  writer_->Queue(JournalMark{row.index, state, outcome.reason, platform::LocalTimestamp()}, false);
}

QString RunJournal::Refusal() const { return writer_->Failure(); }

}  // namespace campaign
