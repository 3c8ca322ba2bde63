#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "campaign/CampaignRun.h"
#include "campaign/RowOutcome.h"
#include "campaign/SendSettings.h"

class QSqlDatabase;

namespace campaign {

// What the history keeps of one run: when, what, from whom, with which
// settings (never the password) and how it went.
struct HistoryRun {
  std::int64_t id = 0;
  QDateTime started;
  QDateTime ended;               // invalid while the run goes on
  std::string subject;           // UTF-8, as the message's texts
  std::string account;           // the login, or the sender address when there is none
  std::string fromAddress;
  std::string host;
  int port = 0;
  smtp::TUseTLS security = smtp::TUseTLS::utNoTLSSupport;
  RunOptions options;
  int total = 0;
  int sent = 0;
  int failed = 0;
  int unknown = 0;
  int skipped = 0;  // rows of the run that never got an outcome (a stop, a pause)

  qint64 DurationMs() const { return ended.isValid() ? started.msecsTo(ended) : 0; }
};

// One row's last outcome in a run.
struct HistoryRow {
  int index = 0;         // the row's list position
  std::string name;      // code page bytes, as the list holds them
  std::string address;
  RowResult result = RowResult::NotSent;
  FailureKind kind = FailureKind::Permanent;
  FailureReason reason;
  QDateTime time;
};

// How many rows a run's bucket of time saw sent.
struct RateSeries {
  qint64 bucketMs = 60000;
  std::vector<std::pair<QDateTime, int>> points;  // start of each bucket, rows sent in it
};

// The history of every campaign run of both faces (发送记录), in an SQLite
// file of its own in the user's data folder, and the count of messages
// each account sent each day (for a daily cap that survives restarts).
//
// The session hands over a run's rows as they end; a thread of its own
// owns the one connection and writes all that came during the previous
// commit in one transaction, so neither the sending threads nor the window
// wait for the disk. Reads go through the same thread: they see every
// write handed over before them.
//
// A write that fails is not worth stopping a campaign for: the history then
// misses it, and LastError says why.
class RunHistory {
 public:
  static constexpr int kDefaultKeepDays = 180;

  explicit RunHistory(QString path);
  ~RunHistory();
  RunHistory(const RunHistory&) = delete;
  RunHistory& operator=(const RunHistory&) = delete;

  // The file in the user's data folder (the folder BULKMAIL_CONFIG_DIR
  // names, when set), beside the campaign journal.
  static QString DefaultPath();
  const QString& Path() const { return path_; }

  // A new run; the head's id, counts and end are filled in here and at the end.
  std::int64_t BeginRun(const HistoryRun& head);
  void AddRow(std::int64_t run, const RunRow& row, const RowOutcome& outcome, QDateTime time);
  // Counts the rows' last outcomes into the run and closes it.
  void EndRun(std::int64_t run, QDateTime ended);
  // Waits until everything handed over is written.
  void Flush();

  // Newest first.
  std::vector<HistoryRun> Runs();
  std::optional<HistoryRun> Run(std::int64_t id);
  int RowCount(std::int64_t run);
  // Up to `limit` rows whose list position is above `after`, in list order:
  // a view fetches a run a page at a time, however long it is.
  std::vector<HistoryRow> RowsAfter(std::int64_t run, int after, int limit);
  // The rows that failed; with `temporaryOnly`, those that may go through
  // when tried again later.
  std::vector<RunRow> FailedRows(std::int64_t run, bool temporaryOnly);
  // The failed and unknown rows by cause, the most frequent first.
  std::vector<std::pair<FailureCause, int>> FailureCauses(std::int64_t run);
  // Rows sent over the run's time, in at most about `buckets` buckets.
  RateSeries SendingRate(std::int64_t run, int buckets = 60);

  // Messages started from `account` on `day` (local date).
  int SentOn(const std::string& account, QDate day);
  void CountSent(const std::string& account, QDate day, int count = 1);

  // Runs older than this many days go (at the next Prune); kept in the file.
  int KeepDays();
  void SetKeepDays(int days);
  void Prune(QDateTime now = QDateTime::currentDateTime());

  QString LastError() const;

 private:
  class Writer;

  using DayKey = std::pair<std::string, QDate>;
  // Writes the counts CountSent has added since the last time.
  void SaveDailyCounts(QSqlDatabase& db);

  QString path_;
  std::mutex mutex_;
  std::int64_t lastId_ = 0;
  std::future<std::int64_t> lastIdRead_;  // the file's last run number, until BeginRun takes it
  std::map<DayKey, int> daily_;    // what SentOn knows already
  std::map<DayKey, int> unsaved_;  // added to daily_, not yet to the file
  // Last, so that it goes first: its thread may still save counts.
  std::unique_ptr<Writer> writer_;
};

// What a run's head says of the settings it used.
HistoryRun HistoryHeadOf(const SendSettings& settings, const std::string& subject, int total);
// The account a daily cap counts against.
std::string AccountOf(const SendSettings& settings);

}  // namespace campaign
