/*
 * Records each send run, its rows' outcomes and each account's daily sent counts in an SQLite
 * file, through one writer thread that owns the connection. Every public method hands a closure or
 * a row to the Writer, which runs them in order, grouping each batch into a single transaction.
 * Writes are queued without waiting, while reads go through Call and block until the writer
 * reaches them. The first write fixes run numbering: the constructor queues a read of the highest
 * stored id, and BeginRun waits for it. Daily counts are cached in memory and saved in batches.
 */
#include "campaign/RunHistory.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/FileReplacement.h"

namespace campaign {

namespace {

// Run numbers are assigned by the client from the largest stored id, not by SQLite. A run with
// ended = 0 is taken as still going on. Text fields are BLOBs so bytes come back exactly as
// stored.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS runs (id INTEGER PRIMARY KEY, started INTEGER, ended INTEGER, subject BLOB, "
    "account BLOB, from_address BLOB, host BLOB, port INTEGER, security INTEGER, connections INTEGER, "
    "per_minute INTEGER, per_hour INTEGER, retries INTEGER, retry_pause_ms INTEGER, reuse_session INTEGER, "
    "total INTEGER, sent INTEGER, failed INTEGER, unknown INTEGER, skipped INTEGER)",
    "CREATE INDEX IF NOT EXISTS runs_by_start ON runs (started)",
    // A row's last outcome in its run; the key makes a page of a run a range
    // of the index, however large the run.
    "CREATE TABLE IF NOT EXISTS outcomes (run INTEGER, list_index INTEGER, name BLOB, address BLOB, "
    "result INTEGER, kind INTEGER, cause TEXT, code INTEGER, enhanced_code TEXT, text BLOB, time INTEGER, "
    "PRIMARY KEY (run, list_index)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS daily (account BLOB, day TEXT, count INTEGER, PRIMARY KEY (account, day))",
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value INTEGER)",
};

// Stores the string's bytes unchanged, with no encoding conversion, so Text gives back the same
// bytes.
QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }
std::string Text(const QVariant& value) { return value.toByteArray().toStdString(); }
// ISO form yyyy-MM-dd, so comparing the text in SQL orders days correctly, as Prune relies on.
QString Day(QDate day) { return day.toString(Qt::ISODate); }

// Turns a driver failure into an exception carrying its text; Write records it and Call passes it
// to the caller.
void Exec(QSqlQuery& query) {
  if (!query.exec()) throw std::runtime_error(query.lastError().text().toStdString());
}

void Exec(const QSqlDatabase& db, const QString& statement) {
  QSqlQuery query(db);
  if (!query.exec(statement)) throw std::runtime_error(query.lastError().text().toStdString());
}

QSqlQuery Prepared(const QSqlDatabase& db, const char* statement) {
  QSqlQuery query(db);
  if (!query.prepare(QString::fromLatin1(statement))) {
    throw std::runtime_error(query.lastError().text().toStdString());
  }
  return query;
}

// A row's outcome as the writer stores it: the trace and certificate of RowOutcome are not kept.
struct RowItem {
  std::int64_t run = 0;
  int index = 0;
  std::string name;
  std::string address;
  RowResult result = RowResult::NotSent;
  FailureKind kind = FailureKind::Permanent;
  FailureReason reason;
  qint64 timeMs = 0;
};

// Column positions must match kRunColumns. An ended of 0 or NULL leaves run.ended unset, meaning
// the run never finished.
HistoryRun RunOf(const QSqlQuery& q) {
  HistoryRun run;
  run.id = q.value(0).toLongLong();
  run.started = QDateTime::fromMSecsSinceEpoch(q.value(1).toLongLong());
  if (!q.value(2).isNull() && q.value(2).toLongLong() != 0) {
    run.ended = QDateTime::fromMSecsSinceEpoch(q.value(2).toLongLong());
  }
  run.subject = Text(q.value(3));
  run.account = Text(q.value(4));
  run.fromAddress = Text(q.value(5));
  run.host = Text(q.value(6));
  run.port = q.value(7).toInt();
  run.security = static_cast<smtp::TUseTLS>(q.value(8).toInt());
  run.options.connections = q.value(9).toInt();
  run.options.perMinute = q.value(10).toInt();
  run.options.perHour = q.value(11).toInt();
  run.options.retries = q.value(12).toInt();
  run.options.retryPauseMs = q.value(13).toInt();
  run.options.reuseSession = q.value(14).toBool();
  run.total = q.value(15).toInt();
  run.sent = q.value(16).toInt();
  run.failed = q.value(17).toInt();
  run.unknown = q.value(18).toInt();
  run.skipped = q.value(19).toInt();
  return run;
}

// The trailing space lets a WHERE or ORDER BY clause be appended directly.
constexpr const char* kRunColumns =
    "SELECT id, started, ended, subject, account, from_address, host, port, security, connections, per_minute, "
    "per_hour, retries, retry_pause_ms, reuse_session, total, sent, failed, unknown, skipped FROM runs ";

// Only these two kinds count as worth another try when FailedRows is asked for temporary failures
// alone.
bool IsTemporary(FailureKind kind) { return kind == FailureKind::Temporary || kind == FailureKind::Rate; }

}  // namespace

// The thread that owns the connection. Everything handed over while the
// previous batch was written goes into one transaction, in the order it came.
class RunHistory::Writer {
 public:
  // The connection name comes from this object's address, so two histories in one process do not
  // share a Qt connection. The thread starts last, once every member it reads is built.
  explicit Writer(QString path) : path_(std::move(path)) {
    std::ostringstream id;
    id << "run-history-" << this;
    name_ = QString::fromStdString(id.str());
    thread_ = std::thread([this] { Loop(); });
  }

  // Setting quit_ does not drop work. Loop still writes everything queued and only leaves once the
  // queue is empty, so join returns after the last row is stored.
  ~Writer() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // The writer is woken for the first item of an empty queue, which starts its 250 ms wait, and
  // again when a batch is full, which cuts that wait short.
  void Put(RowItem row) {
    bool wake = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(Item{std::move(row), {}});
      wake = items_.size() == 1 || items_.size() >= kRowsPerBatch;
    }
    if (wake) wake_.notify_all();
  }

  // Work nobody waits for rides with the next batch, like a row.
  void Put(std::function<void(QSqlDatabase&)> work, bool awaited = false) {
    // An awaited item wakes the writer at once and raises calls_, which ends the batching delay.
    bool wake = awaited;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(Item{std::nullopt, std::move(work)});
      if (awaited) ++calls_;
      wake = wake || items_.size() == 1;
    }
    if (wake) wake_.notify_all();
  }

  // Runs `work` on the writer's thread after everything handed over before
  // it and waits; what it throws comes out here.
  template <typename Result>
  Result Call(std::function<Result(QSqlDatabase&)> work) {
    // The lambda holds the promise and work by reference. They stay valid because this frame
    // blocks in get() until the writer has run the lambda. Exceptions are caught inside, so they
    // reach the caller rather than Write's Fail.
    std::promise<Result> promise;
    std::future<Result> result = promise.get_future();
    Put(
        [&](QSqlDatabase& db) {
          try {
            if constexpr (std::is_void_v<Result>) {
              work(db);
              promise.set_value();
            } else {
              promise.set_value(work(db));
            }
          } catch (...) {
            promise.set_exception(std::current_exception());
          }
    },
        true);
    return result.get();
  }

  // Holds the last failure recorded by any batch; later failures overwrite earlier ones.
  QString LastError() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

 private:
  // Exactly one of the two fields is used: a row to insert, or a closure to run.
  struct Item {
    std::optional<RowItem> row;
    std::function<void(QSqlDatabase&)> work;
  };

  void Fail(const QString& why) {
    const std::lock_guard<std::mutex> lock(mutex_);
    error_ = why;
  }

  // The connection, opened on first use (the file is made then, private).
  QSqlDatabase* Db() {
    if (db_.isOpen()) return &db_;
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    platform::CreatePrivateFile(QFile::encodeName(path_).toStdString());
    db_.setDatabaseName(path_);
    if (!db_.open()) throw std::runtime_error(db_.lastError().text().toStdString());
    // WAL with synchronous=NORMAL makes each commit cheaper. busy_timeout waits up to 5 s for
    // another process holding the file.
    Exec(db_, QStringLiteral("PRAGMA journal_mode=WAL"));
    Exec(db_, QStringLiteral("PRAGMA synchronous=NORMAL"));
    Exec(db_, QStringLiteral("PRAGMA busy_timeout=5000"));
    for (const char* statement : kSchema) Exec(db_, QString::fromLatin1(statement));
    insertRow_ = Prepared(db_,
                          "INSERT OR REPLACE INTO outcomes (run, list_index, name, address, result, kind, cause, "
                          "code, enhanced_code, text, time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    return &db_;
  }

  // INSERT OR REPLACE on the key (run, list_index) keeps only a row's last outcome. A retried row
  // overwrites its earlier failure.
  void WriteRow(const RowItem& row) {
    QSqlQuery& q = insertRow_;
    q.bindValue(0, static_cast<qlonglong>(row.run));
    q.bindValue(1, row.index);
    q.bindValue(2, Bytes(row.name));
    q.bindValue(3, Bytes(row.address));
    q.bindValue(4, static_cast<int>(row.result));
    q.bindValue(5, static_cast<int>(row.kind));
    // The cause is stored by its stable name rather than its number, so reading it back survives
    // reordering of the enum.
    const std::string_view cause = CauseName(row.reason.cause);
    q.bindValue(6, QString::fromLatin1(cause.data(), static_cast<qsizetype>(cause.size())));
    q.bindValue(7, row.reason.code);
    q.bindValue(8, QString::fromStdString(row.reason.enhancedCode));
    q.bindValue(9, Bytes(row.reason.text));
    q.bindValue(10, static_cast<qlonglong>(row.timeMs));
    Exec(q);
  }

  // Rows are history, not a promise to the user: they wait for a batch to
  // fill, or a short while, so a fast run costs one transaction per batch
  // instead of one per row. A call is answered at once.
  static constexpr std::size_t kRowsPerBatch = 1000;
  static constexpr auto kRowDelay = std::chrono::milliseconds(250);

  // The first wait sleeps until something is queued. The second lets rows gather for up to
  // kRowDelay, ending early on quit, an awaited call or a full batch. The queue is swapped out
  // under the lock so Put is never blocked while the batch is written.
  void Loop() {
    for (;;) {
      std::deque<Item> batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return quit_ || !items_.empty(); });
        wake_.wait_for(lock, kRowDelay,
                       [this] { return quit_ || calls_ > 0 || items_.size() >= kRowsPerBatch; });
        // Reached empty only when quit_ is set, since the first wait needs either quit_ or items.
        // That is the loop's single exit.
        if (items_.empty()) break;
        batch.swap(items_);
        calls_ = 0;
      }
      Write(batch);
    }
    // Queries and the connection object are released before removeDatabase. Qt warns when a
    // connection is removed while still in use.
    if (db_.isValid()) {
      insertRow_ = QSqlQuery();
      db_.close();
      db_ = QSqlDatabase();
      QSqlDatabase::removeDatabase(name_);
    }
  }

  // One failing item is recorded and skipped. The rest of the batch still runs and commits.
  void Write(std::deque<Item>& batch) {
    QSqlDatabase* db = nullptr;
    try {
      db = Db();
    } catch (const std::exception& error) {
      Fail(QString::fromUtf8(error.what()));
    }
    // Without an open file there is no transaction. Rows are then dropped, while closures still
    // run.
    const bool inTransaction = db != nullptr && db->transaction();
    for (Item& item : batch) {
      try {
        if (item.row) {
          if (db != nullptr) WriteRow(*item.row);
        } else if (db != nullptr) {
          item.work(*db);
        } else {
          // Calls still answer, with the reason the file cannot be opened.
          QSqlDatabase closed;
          // Statements on a closed connection fail, so Prepared throws and an awaited caller gets
          // the error instead of waiting forever.
          item.work(closed);
        }
      } catch (const std::exception& error) {
        Fail(QString::fromUtf8(error.what()));
      }
    }
    // A failed commit is rolled back, so none of the batch's rows or writes are kept.
    if (inTransaction && !db->commit()) {
      Fail(db->lastError().text());
      db->rollback();
    }
  }

  QString path_;
  QString name_;
  QSqlDatabase db_;
  QSqlQuery insertRow_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> items_;
  // Number of awaited calls queued since the last batch was taken; reset when a batch is swapped
  // out.
  std::size_t calls_ = 0;
  bool quit_ = false;
  QString error_;
  std::thread thread_;
};

RunHistory::RunHistory(QString path) : path_(std::move(path)), writer_(std::make_unique<Writer>(path_)) {
  // The file opens on the writer's thread while the caller goes on; the
  // first run asks for the last number then.
  auto lastId = std::make_shared<std::promise<std::int64_t>>();
  // The promise is held by shared_ptr because std::function needs a copyable callable, and
  // std::promise can only be moved. It is awaited so the read is not held back by the row delay.
  lastIdRead_ = lastId->get_future();
  writer_->Put([lastId](QSqlDatabase& db) {
    std::int64_t id = 0;
    if (db.isOpen()) {
      QSqlQuery q(db);
      if (q.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM runs")) && q.next()) id = q.value(0).toLongLong();
    }
    // A file that cannot be read (LastError says why) numbers this
    // session's runs from 1.
    lastId->set_value(id);
  }, /*awaited=*/true);
}

// Destroying the Writer joins its thread after all queued work is written.
RunHistory::~RunHistory() = default;

// BULKMAIL_CONFIG_DIR, when set, takes the place of the platform's app data folder.
QString RunHistory::DefaultPath() {
  QString folder = qEnvironmentVariable("BULKMAIL_CONFIG_DIR");
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  try {
    // The history names every recipient: its folder is the user's alone.
    platform::MakePrivateFolder(QFile::encodeName(folder).toStdString());
  } catch (const platform::FileError&) {
    // Opening the file there says why it cannot be.
  }
  return QDir(folder).filePath(QStringLiteral("send-history.sqlite"));
}

// Ids continue from the highest stored one. With 7 stored, the next runs get 8, 9 and so on. The
// run is inserted asynchronously with ended = 0 and zero counts, which EndRun fills in.
std::int64_t RunHistory::BeginRun(const HistoryRun& head) {
  std::int64_t id = 0;
  // Not under the lock: what the writer does before it may take it.
  if (lastIdRead_.valid()) lastIdRead_.wait();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // get() consumes the future and makes it invalid, so only the first BeginRun takes the stored
    // value. Later calls just increment lastId_.
    if (lastIdRead_.valid()) lastId_ = lastIdRead_.get();
    id = ++lastId_;
  }
  writer_->Put([id, head](QSqlDatabase& db) {
    QSqlQuery q = Prepared(db,
                           "INSERT INTO runs (id, started, ended, subject, account, from_address, host, port, "
                           "security, connections, per_minute, per_hour, retries, retry_pause_ms, reuse_session, "
                           "total, sent, failed, unknown, skipped) VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, 0, 0, 0, 0)");
    q.addBindValue(static_cast<qlonglong>(id));
    q.addBindValue(head.started.toMSecsSinceEpoch());
    q.addBindValue(Bytes(head.subject));
    q.addBindValue(Bytes(head.account));
    q.addBindValue(Bytes(head.fromAddress));
    q.addBindValue(Bytes(head.host));
    q.addBindValue(head.port);
    q.addBindValue(static_cast<int>(head.security));
    q.addBindValue(head.options.connections);
    q.addBindValue(head.options.perMinute);
    q.addBindValue(head.options.perHour);
    q.addBindValue(head.options.retries);
    q.addBindValue(head.options.retryPauseMs);
    q.addBindValue(head.options.reuseSession ? 1 : 0);
    q.addBindValue(head.total);
    Exec(q);
  });
  return id;
}

// Queued as a row, so it rides with the next batch. It reaches the file within about kRowDelay, or
// sooner when 1000 rows fill a batch.
void RunHistory::AddRow(std::int64_t run, const RunRow& row, const RowOutcome& outcome, QDateTime time) {
  writer_->Put(RowItem{run, row.index, row.name, row.address, outcome.result, outcome.kind, outcome.reason,
                       time.toMSecsSinceEpoch()});
}

// Counts are taken from the stored outcomes, not passed in, so a row overwritten by a retry counts
// once under its last result. Rows queued before this closure are already written, because the
// writer keeps order.
void RunHistory::EndRun(std::int64_t run, QDateTime ended) {
  writer_->Put([run, ended](QSqlDatabase& db) {
    QSqlQuery count = Prepared(db, "SELECT result, COUNT(*) FROM outcomes WHERE run = ? GROUP BY result");
    count.addBindValue(static_cast<qlonglong>(run));
    Exec(count);
    // Indexed by RowResult's numeric value. Values outside 0..3 are ignored.
    int byResult[4] = {0, 0, 0, 0};
    while (count.next()) {
      const int result = count.value(0).toInt();
      if (result >= 0 && result < 4) byResult[result] = count.value(1).toInt();
    }
    // Skipped is whatever the total has not accounted for. With total 100, sent 90, failed 5 and
    // unknown 1, skipped is 4; it never goes below 0.
    QSqlQuery q = Prepared(db,
                           "UPDATE runs SET ended = ?, sent = ?, failed = ?, unknown = ?, "
                           "skipped = MAX(total - ? - ? - ?, 0) WHERE id = ?");
    const int sent = byResult[static_cast<int>(RowResult::Sent)];
    const int failed = byResult[static_cast<int>(RowResult::Failed)];
    const int unknown = byResult[static_cast<int>(RowResult::Unknown)];
    q.addBindValue(ended.toMSecsSinceEpoch());
    q.addBindValue(sent);
    q.addBindValue(failed);
    q.addBindValue(unknown);
    q.addBindValue(sent);
    q.addBindValue(failed);
    q.addBindValue(unknown);
    q.addBindValue(static_cast<qlonglong>(run));
    Exec(q);
  });
}

// An empty awaited call returns once everything queued before it has been written. Its errors are
// ignored, since LastError reports them.
void RunHistory::Flush() {
  try {
    writer_->Call<void>([](QSqlDatabase&) {});
  } catch (const std::exception&) {
  }
}

// Newest first, because ids only grow. A query failure yields an empty list rather than an
// exception.
std::vector<HistoryRun> RunHistory::Runs() {
  return writer_->Call<std::vector<HistoryRun>>([](QSqlDatabase& db) {
    std::vector<HistoryRun> runs;
    QSqlQuery q(db);
    if (!q.exec(QString::fromLatin1(kRunColumns) + QStringLiteral("ORDER BY id DESC"))) return runs;
    while (q.next()) runs.push_back(RunOf(q));
    return runs;
  });
}

std::optional<HistoryRun> RunHistory::Run(std::int64_t id) {
  return writer_->Call<std::optional<HistoryRun>>([id](QSqlDatabase& db) -> std::optional<HistoryRun> {
    QSqlQuery q(db);
    q.prepare(QString::fromLatin1(kRunColumns) + QStringLiteral("WHERE id = ?"));
    q.addBindValue(static_cast<qlonglong>(id));
    if (!q.exec() || !q.next()) return std::nullopt;
    return RunOf(q);
  });
}

int RunHistory::RowCount(std::int64_t run) {
  return writer_->Call<int>([run](QSqlDatabase& db) {
    QSqlQuery q = Prepared(db, "SELECT COUNT(*) FROM outcomes WHERE run = ?");
    q.addBindValue(static_cast<qlonglong>(run));
    Exec(q);
    return q.next() ? q.value(0).toInt() : 0;
  });
}

// Keyset paging: pass the last index of the previous page as `after`. Each page is then a range of
// the primary key, whatever its offset.
std::vector<HistoryRow> RunHistory::RowsAfter(std::int64_t run, int after, int limit) {
  return writer_->Call<std::vector<HistoryRow>>([=](QSqlDatabase& db) {
    QSqlQuery q = Prepared(db,
                           "SELECT list_index, name, address, result, kind, cause, code, enhanced_code, text, time "
                           "FROM outcomes WHERE run = ? AND list_index > ? ORDER BY list_index LIMIT ?");
    q.addBindValue(static_cast<qlonglong>(run));
    q.addBindValue(after);
    q.addBindValue(limit);
    Exec(q);
    std::vector<HistoryRow> rows;
    while (q.next()) {
      HistoryRow row;
      row.index = q.value(0).toInt();
      row.name = Text(q.value(1));
      row.address = Text(q.value(2));
      row.result = static_cast<RowResult>(q.value(3).toInt());
      row.kind = static_cast<FailureKind>(q.value(4).toInt());
      row.reason.cause = CauseFromName(q.value(5).toString().toStdString()).value_or(FailureCause::Other);
      row.reason.code = q.value(6).toInt();
      row.reason.enhancedCode = q.value(7).toString().toStdString();
      row.reason.text = Text(q.value(8));
      row.time = QDateTime::fromMSecsSinceEpoch(q.value(9).toLongLong());
      rows.push_back(std::move(row));
    }
    return rows;
  });
}

// Rows whose last outcome is Failed, in list order. The temporary filter is applied here on the
// stored kind rather than in SQL.
std::vector<RunRow> RunHistory::FailedRows(std::int64_t run, bool temporaryOnly) {
  return writer_->Call<std::vector<RunRow>>([=](QSqlDatabase& db) {
    QSqlQuery q = Prepared(db,
                           "SELECT list_index, name, address, kind FROM outcomes WHERE run = ? AND result = ? "
                           "ORDER BY list_index");
    q.addBindValue(static_cast<qlonglong>(run));
    q.addBindValue(static_cast<int>(RowResult::Failed));
    Exec(q);
    std::vector<RunRow> rows;
    while (q.next()) {
      if (temporaryOnly && !IsTemporary(static_cast<FailureKind>(q.value(3).toInt()))) continue;
      rows.emplace_back(q.value(0).toInt(), Text(q.value(1)), Text(q.value(2)));
    }
    return rows;
  });
}

// Unknown outcomes are counted along with failures. Groups are ordered by size, and ties by cause
// name. A name CauseFromName does not recognise is reported as Other.
std::vector<std::pair<FailureCause, int>> RunHistory::FailureCauses(std::int64_t run) {
  return writer_->Call<std::vector<std::pair<FailureCause, int>>>([run](QSqlDatabase& db) {
    QSqlQuery q = Prepared(db,
                           "SELECT cause, COUNT(*) AS n FROM outcomes WHERE run = ? AND result IN (?, ?) "
                           "GROUP BY cause ORDER BY n DESC, cause");
    q.addBindValue(static_cast<qlonglong>(run));
    q.addBindValue(static_cast<int>(RowResult::Failed));
    q.addBindValue(static_cast<int>(RowResult::Unknown));
    Exec(q);
    std::vector<std::pair<FailureCause, int>> causes;
    while (q.next()) {
      causes.emplace_back(CauseFromName(q.value(0).toString().toStdString()).value_or(FailureCause::Other),
                          q.value(1).toInt());
    }
    return causes;
  });
}

// Counts Sent rows per time bucket from the first Sent row on. Buckets with no rows are left out
// of points.
RateSeries RunHistory::SendingRate(std::int64_t run, int buckets) {
  return writer_->Call<RateSeries>([=](QSqlDatabase& db) {
    RateSeries series;
    QSqlQuery span = Prepared(db, "SELECT MIN(time), MAX(time) FROM outcomes WHERE run = ? AND result = ?");
    span.addBindValue(static_cast<qlonglong>(run));
    span.addBindValue(static_cast<int>(RowResult::Sent));
    Exec(span);
    if (!span.next() || span.value(0).isNull()) return series;
    const qint64 first = span.value(0).toLongLong();
    const qint64 last = span.value(1).toLongLong();
    // Whole seconds, minutes or hours read best on the axis.
    const qint64 wanted = std::max<qint64>((last - first) / std::max(buckets, 1) + 1, 1000);
    for (const qint64 step : {1000LL, 10000LL, 60000LL, 600000LL, 3600000LL, 86400000LL}) {
      series.bucketMs = step;
      if (step >= wanted) break;
    }
    // SQLite divides integers here, so each row falls in the bucket starting at first + bucket ×
    // bucketMs.
    QSqlQuery q = Prepared(db,
                           "SELECT (time - ?) / ? AS bucket, COUNT(*) FROM outcomes WHERE run = ? AND result = ? "
                           "GROUP BY bucket ORDER BY bucket");
    q.addBindValue(first);
    q.addBindValue(series.bucketMs);
    q.addBindValue(static_cast<qlonglong>(run));
    q.addBindValue(static_cast<int>(RowResult::Sent));
    Exec(q);
    while (q.next()) {
      series.points.emplace_back(QDateTime::fromMSecsSinceEpoch(first + q.value(0).toLongLong() * series.bucketMs),
                                 q.value(1).toInt());
    }
    return series;
  });
}

// The first lookup of an account and day reads the file; later ones use the in-memory map, which
// also holds counts not yet saved.
int RunHistory::SentOn(const std::string& account, QDate day) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = daily_.find({account, day});
    if (found != daily_.end()) return found->second;
  }
  int stored = 0;
  try {
    stored = writer_->Call<int>([&](QSqlDatabase& db) {
      QSqlQuery q = Prepared(db, "SELECT count FROM daily WHERE account = ? AND day = ?");
      q.addBindValue(Bytes(account));
      q.addBindValue(Day(day));
      Exec(q);
      return q.next() ? q.value(0).toInt() : 0;
    });
  } catch (const std::exception&) {
    // A file that cannot be read counts from zero; LastError says why.
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  // A count added while the file was read is already in the map.
  return daily_.try_emplace({account, day}, stored).first->second;
}

// SentOn runs first so the map starts from the stored count before this one is added. Otherwise
// the stored value would be overwritten by the new count alone.
void RunHistory::CountSent(const std::string& account, QDate day, int count) {
  SentOn(account, day);
  bool firstUnsaved = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    daily_[{account, day}] += count;
    firstUnsaved = unsaved_.empty();
    unsaved_[{account, day}] += count;
  }
  // One save rides with the next batch and takes every count added until
  // it runs: a statement per row would cost the writer more than the row.
  if (firstUnsaved) writer_->Put([this](QSqlDatabase& db) { SaveDailyCounts(db); });
}

// Takes every pending count under the lock and adds it to the stored value with an upsert. For
// example, three CountSent(…, 1) calls before the save write a single +3.
void RunHistory::SaveDailyCounts(QSqlDatabase& db) {
  std::map<DayKey, int> counts;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    counts.swap(unsaved_);
  }
  QSqlQuery q = Prepared(db,
                         "INSERT INTO daily (account, day, count) VALUES (?, ?, ?) "
                         "ON CONFLICT (account, day) DO UPDATE SET count = count + excluded.count");
  for (const auto& [key, count] : counts) {
    if (count == 0) continue;
    q.bindValue(0, Bytes(key.first));
    q.bindValue(1, Day(key.second));
    q.bindValue(2, count);
    Exec(q);
  }
}

namespace {

// A missing setting, or one of zero or less, gives kDefaultKeepDays.
int StoredKeepDays(QSqlDatabase& db) {
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("SELECT value FROM settings WHERE key = 'keep_days'")) && q.next()) {
    const int days = q.value(0).toInt();
    if (days > 0) return days;
  }
  return RunHistory::kDefaultKeepDays;
}

}  // namespace

// If the file cannot be read, the call's exception is caught and the default is returned.
int RunHistory::KeepDays() {
  try {
    return writer_->Call<int>([](QSqlDatabase& db) { return StoredKeepDays(db); });
  } catch (const std::exception&) {
    return kDefaultKeepDays;
  }
}

void RunHistory::SetKeepDays(int days) {
  // Days below 1 are stored as 1.
  writer_->Put([days](QSqlDatabase& db) {
    QSqlQuery q = Prepared(db, "INSERT OR REPLACE INTO settings (key, value) VALUES ('keep_days', ?)");
    q.addBindValue(std::max(days, 1));
    Exec(q);
  });
}

// Outcomes are deleted before their runs, because that delete finds them through the runs table.
// Daily counts older than the same number of days are removed by comparing ISO day text.
void RunHistory::Prune(QDateTime now) {
  // On the writer's thread, days and all: the caller need not wait for
  // the file to open.
  writer_->Put([now](QSqlDatabase& db) {
    const int days = StoredKeepDays(db);
    // A run still going on (ended 0) is never old.
    QSqlQuery rows = Prepared(db,
                              "DELETE FROM outcomes WHERE run IN (SELECT id FROM runs WHERE started < ? AND "
                              "ended <> 0)");
    const qint64 cutoff = now.addDays(-days).toMSecsSinceEpoch();
    rows.addBindValue(cutoff);
    Exec(rows);
    QSqlQuery runs = Prepared(db, "DELETE FROM runs WHERE started < ? AND ended <> 0");
    runs.addBindValue(cutoff);
    Exec(runs);
    QSqlQuery daily = Prepared(db, "DELETE FROM daily WHERE day < ?");
    daily.addBindValue(Day(now.date().addDays(-days)));
    Exec(daily);
  });
}

QString RunHistory::LastError() const { return writer_->LastError(); }

// The login user names the account. When no login is set, the From address does.
std::string AccountOf(const SendSettings& settings) {
  return settings.user.empty() ? settings.fromAddress : settings.user;
}

// The start time is taken now, at the moment the head is made.
HistoryRun HistoryHeadOf(const SendSettings& settings, const std::string& subject, int total) {
  HistoryRun head;
  head.started = QDateTime::currentDateTime();
  head.subject = subject;
  head.account = AccountOf(settings);
  head.fromAddress = settings.fromAddress;
  head.host = settings.host;
  head.port = settings.port;
  head.security = settings.security;
  head.options = settings.run;
  head.total = total;
  return head;
}

}  // namespace campaign
