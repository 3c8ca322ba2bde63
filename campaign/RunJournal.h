#pragma once
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "campaign/CampaignRun.h"
#include "campaign/MessageComposer.h"
#include "campaign/SendSettings.h"

namespace campaign {

// What the journal knows of a row.
enum class JournalState { Queued, Sending, Sent, Failed, Unknown, NotSent };

struct JournalRow {
  RunRow row;
  JournalState state = JournalState::Queued;
  FailureReason reason;
  std::string time;  // local "yyyy-MM-dd HH:mm:ss" of the outcome
};

// What the journal keeps of a row's outcome, and what a row it holds means
// to the faces: a row that was in flight ("sending") may have gone out, so
// it reads as unknown; a row queued or not sent is still to send.
JournalState JournalStateOf(RowResult result);
RowOutcome OutcomeOf(const JournalRow& row);

// The record of the campaign in progress, kept in an SQLite file (WAL) as
// each row starts and ends, so that a run broken by a crash or a kill can
// be continued without sending a row twice. It holds everything a resumed
// run needs: the rows, the message with its attachments' paths and the run
// options.
//
// One thread of its own owns the one connection: the sending threads hand
// it their marks, and it writes them in short transactions, as many as have
// come in while the previous one was committed. A row's start is written
// while its connection opens and is committed before RowTextDue returns
// (before its message text goes out); its outcome is written afterwards,
// and one lost to a crash leaves the row "sending", which a resume reads as
// unknown, never as a row to send again.
//
// A write that fails ends the journal's part in the run: no further row may
// start (Refusal says why), since a resume could no longer tell what was
// sent.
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

  // A new campaign over these rows, this message and these options; what
  // the journal held before is dropped.
  void Begin(const std::vector<RunRow>& rows, const MessageTemplate& message, const RunOptions& options = {});
  // The rows as they now stand in the list, with what is known of each:
  // after a restart the list holds exactly the journal's rows. The run
  // options stay as they were.
  void Rewrite(const std::vector<JournalRow>& rows, const MessageTemplate& message);
  // The campaign is over when no row is left to send: the file goes. Never
  // throws: a journal that cannot be read stays for the next resume.
  void EndIfComplete();

  // The rows, message and options of a campaign that did not finish; rows
  // that were in flight are now "unknown". Empty when there is none.
  std::vector<JournalRow> Unfinished();
  MessageTemplate Message();
  RunOptions Options();
  void Discard();

  bool RowStarted(const RunRow& row) override;
  bool RowTextDue(const RunRow& row) override;
  void RowFinished(const RunRow& row, const RowOutcome& outcome) override;
  QString Refusal() const override;

 private:
  class Writer;

  QString path_;
  std::unique_ptr<Writer> writer_;
};

}  // namespace campaign
