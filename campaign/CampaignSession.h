#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "campaign/CampaignRun.h"
#include "campaign/MessageComposer.h"
#include "campaign/RunJournal.h"
#include "campaign/RunReports.h"
#include "campaign/RunTally.h"
#include "campaign/SendSchedule.h"
#include "campaign/SendSettings.h"
#include "campaign/SuppressionList.h"

namespace campaign {

class RunHistory;
// What a campaign does with the list of addresses that get no more mail.
struct SuppressionUse {
  bool skip = true;            // listed rows are not sent (off: bulkmail-send --ignore-suppression)
  bool addHardBounces = true;  // a mailbox a server calls unknown is listed (Setup.ini SUPPRESSBOUNCES)
};

// One campaign as both faces run it: its rows with what is known of each,
// its message, the journal's begin and resume, the runs over it (a first
// one, then 继续 or --resume), the tally, and the outputs (the two logs,
// the reasons, the summary). The window paints what it reports and the
// command line prints it; neither keeps a rule of its own.
//
// Lives on the thread that made it; its signals come after it has recorded
// what they report.
class CampaignSession : public QObject {
  Q_OBJECT

 public:
  // The journal may be null: nothing is kept for a resume.
  explicit CampaignSession(RunJournal* journal);
  ~CampaignSession() override;

  // The list the campaign skips rows of and adds hard bounces to; it must
  // outlive the session. Without one, the first Start opens the user's own
  // (SuppressionList::DefaultPath) and reads the use from Setup.ini; a list
  // that cannot be opened is left out.
  void SetSuppression(SuppressionList* list, SuppressionUse use);
  // The rows the campaign skipped because they are listed.
  int Skipped() const;

  // A new campaign over these rows (list positions in `index`); what the
  // journal held before is dropped.
  void Begin(std::vector<RunRow> rows, MessageTemplate message, const RunOptions& options);
  // The campaign the journal holds, its rows numbered by their place in
  // it; false when there is none. Rows that were in flight are unknown.
  bool Resume();

  // Every row of the campaign in list order, with its state.
  const std::vector<JournalRow>& Rows() const { return rows_; }
  // The row at this list position, or null.
  const JournalRow* RowAt(int index) const;
  const MessageTemplate& Message() const { return message_; }
  // The run options the campaign began with: a resumed run starts from them.
  const RunOptions& Options() const { return options_; }
  // The rows still to send: never sent, or left by a stop or a pause.
  std::vector<RunRow> Left() const;
  const RunTally& Tally() const { return tally_; }

  // Every run from Start to Finished goes into this history (may be null;
  // it must outlive the session).
  void SetHistory(RunHistory* history) { history_ = history; }
  // When the runs may send; outside it a run pauses, Waiting says until
  // when, and it goes on by itself. The clock is for tests.
  void SetSchedule(const SendSchedule& schedule, WallClock clock = {});
  // Held back by the schedule; Running() stays true meanwhile.
  bool WaitingForSchedule() const { return resumeAt_.isValid(); }

  // Sends to these rows (Left() when none are given) with these settings.
  // The client factory is for tests; empty: the campaign's client.
  void Start(const SendSettings& settings, std::vector<RunRow> rows = {},
             CampaignRun::ClientFactory factory = nullptr);
  bool Running() const { return run_ != nullptr || WaitingForSchedule(); }
  void Stop();
  void Pause();
  // Waits for the run's threads; its last reports are still to come.
  void Wait();
  // Takes in now every report the run has made (after Wait: all of them),
  // instead of when this thread's event loop comes to them.
  void TakeReports() { reports_.HandOn(); }
  // From the next row on.
  void UpdateSettings(const SendSettings& settings);
  void UpdateMessage(const MessageTemplate& message);

  // The success log's and the failure log's lines (AddressLine), in list
  // order: the rows sent, and the rows that failed in the end.
  std::vector<std::string> SentLines() const;
  std::vector<std::string> FailedLines() const;
  // The rows that failed or whose end is unknown, with why, as CSV for a
  // file the user opens in a spreadsheet.
  std::string FailureCsv() const;
  QString Summary(const RunEnd& end) const { return tally_.Summary(end); }

 signals:
  void RowStarted(int row, int ordinal, int attempt);
  void RowFinished(int row, campaign::RowOutcome outcome);
  void Finished(campaign::RunEnd end);
  // Every second while the schedule holds the campaign back.
  void Waiting(QDateTime resumeAt, QString why);

 private:
  void OnRowFinished(int row, const RowOutcome& outcome);
  void OnFinished(const RunEnd& end);
  std::vector<std::string> LinesWhere(JournalState state) const;
  void WaitForSchedule();
  void Conclude(const RunEnd& end);
  SuppressionList* Suppression();
  // Marks the listed rows among these as skipped and gives the others.
  std::vector<RunRow> WithoutSuppressed(std::vector<RunRow> rows);
  void FlushSent();

  RunJournal* journal_;
  MessageTemplate message_;
  RunOptions options_;
  std::vector<JournalRow> rows_;
  std::map<int, std::size_t> byIndex_;  // list position -> rows_
  RunTally tally_;
  std::unique_ptr<CampaignRun> run_;
  RunReports reports_;  // the run's, handed to this thread

  RunHistory* history_ = nullptr;
  std::int64_t historyRun_ = 0;  // the run being recorded; 0: none
  SendSchedule schedule_;
  WallClock clock_;
  std::unique_ptr<ScheduleGate> gate_;
  SendSettings settings_;  // what the run goes on with after a wait
  CampaignRun::ClientFactory factory_;
  bool userPaused_ = false;
  QDateTime resumeAt_;
  QString waitReason_;
  QTimer waitTick_;
  SuppressionList* suppression_ = nullptr;
  std::unique_ptr<SuppressionList> ownSuppression_;
  bool suppressionChosen_ = false;
  SuppressionUse use_;
  std::string campaignName_;  // the source of what the run adds to the list
  // Addresses sent to, written to the list in one transaction per many.
  std::vector<std::string> sentSince_;
};

}  // namespace campaign
