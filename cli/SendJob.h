#pragma once
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "campaign/CampaignRun.h"
#include "campaign/CampaignSession.h"
#include "campaign/RunHistory.h"
#include "campaign/RunJournal.h"
#include "campaign/SendSchedule.h"
#include "cli/CommandLine.h"
#include "cli/ProgressLine.h"

class QEventLoop;
class QFile;
class QSocketNotifier;
class QTextStream;

namespace cli {

// The settings a run sends with: the settings file by the window's rules,
// then the command line's own options over them. Throws StartError.
campaign::SendSettings SettingsOfRun(const SendOptions& options);
// When the command line lets the run send (--start-at, --window,
// --working-days, --per-day).
campaign::SendSchedule ScheduleOf(const SendOptions& options);
// --connections, --rate and --reuse-session over the run options.
void ApplyRunOptions(const SendOptions& options, campaign::RunOptions& run);

// Exit statuses of bulkmail-send.
enum ExitStatus { kAllSent = 0, kSomeNotSent = 1, kCouldNotStart = 2 };

// One run of the command-line sender: reads the settings, the list and the
// message, runs the same campaign run as the window (or writes .eml files),
// shows progress, and writes the logs and reasons as the window does. A
// first SIGINT lets the rows in flight finish and stops, a second one cuts
// them off; either way the journal keeps what was sent for --resume.
class SendJob : public QObject {
  Q_OBJECT

 public:
  SendJob(SendOptions options, QTextStream& out, QTextStream& err);
  ~SendJob() override;

  // Runs to the end and gives the exit status.
  int Exec();

 private:
  int Start();
  void PrepareNew();
  void PrepareResume();
  void LoadTemplateInto(campaign::MessageTemplate& message);
  void CheckMerge(const campaign::MessageTemplate& message, const std::vector<campaign::RunRow>& rows);
  int DryRun();
  int Send();
  void WatchInterrupts();
  void UseSuppression();
  void OnInterrupt();
  void OnRowFinished(int row, const campaign::RowOutcome& outcome);
  void OpenTrace();
  void WriteTrace(int row, const campaign::RowOutcome& outcome);
  void ShowProgress(bool final);
  void WriteOutputs();
  int ExitStatusOf(const campaign::RunEnd& end) const;

  SendOptions options_;
  QTextStream& out_;
  QTextStream& err_;
  campaign::SendSettings settings_;
  // Made before the session and gone after it: the session writes to it.
  std::unique_ptr<campaign::SuppressionList> suppression_;
  std::unique_ptr<campaign::RunJournal> journal_;
  std::unique_ptr<campaign::RunHistory> history_;
  std::unique_ptr<campaign::CampaignSession> session_;
  std::unique_ptr<QFile> trace_;
  QEventLoop* loop_ = nullptr;
  QSocketNotifier* interrupts_ = nullptr;
  int interruptCount_ = 0;
  bool terminal_ = false;
  Progress progress_;
  campaign::MonotonicClock clock_;
  std::chrono::milliseconds started_{0};
  std::optional<std::chrono::milliseconds> lastShown_;  // when the progress was last written
};

}  // namespace cli
