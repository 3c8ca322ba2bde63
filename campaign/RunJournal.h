#pragma once
#include <QString>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "campaign/CampaignRun.h"
#include "campaign/MessageComposer.h"

class QSqlDatabase;

namespace campaign {

// What the journal knows of a row.
enum class JournalState { Queued, Sending, Sent, Failed, Unknown, NotSent };

struct JournalRow {
  RunRow row;
  JournalState state = JournalState::Queued;
  FailureReason reason;
  std::string time;  // local "yyyy-MM-dd HH:mm:ss" of the outcome
};

// What the journal keeps of a row's result, and what a kept state means
// for the row again: the one mapping both faces read.
JournalState JournalStateOf(RowResult result);
RowOutcome OutcomeOf(const JournalRow& row);

// The record of the campaign in progress, kept in an SQLite file as each
// row starts and ends, so that a run broken by a crash or a kill can be
// continued without sending a row twice. Every write is committed on its
// own in WAL mode: a killed program loses at most the row in flight, which
// the journal then holds as "sending". It may be written from any thread;
// each thread gets a connection of its own.
class RunJournal : public RunObserver {
 public:
  explicit RunJournal(QString path);
  ~RunJournal() override;
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // The file in the user's data folder (the folder BULKMAIL_CONFIG_DIR
  // names, when set).
  static QString DefaultPath();
  const QString& Path() const { return path_; }

  // A new campaign over these rows and this message; what the journal held
  // before is dropped.
  void Begin(const std::vector<RunRow>& rows, const MessageTemplate& message);
  // The rows as they now stand in the list, with what is known of each:
  // after a restart the list holds exactly the journal's rows.
  void Rewrite(const std::vector<JournalRow>& rows, const MessageTemplate& message);
  // The campaign is over when no row is left to send: the journal empties.
  void EndIfComplete();

  // The rows and message of a campaign that did not finish; rows that were
  // in flight are now "unknown". Empty when there is none.
  std::vector<JournalRow> Unfinished();
  MessageTemplate Message();
  void Discard();

  void RowStarted(const RunRow& row) override;
  void RowFinished(const RunRow& row, const RowOutcome& outcome) override;
  void ThreadEnded() override;

 private:
  QSqlDatabase Connection();
  void SetState(int index, JournalState state, const FailureReason& reason);

  QString path_;
  std::mutex mutex_;
  std::map<std::thread::id, QString> connections_;
};

}  // namespace campaign
