#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "campaign/CampaignRun.h"
#include "campaign/CampaignSession.h"
#include "campaign/MessageComposer.h"
#include "campaign/ProgressTimes.h"
#include "campaign/RunTally.h"
#include "campaign/SendSettings.h"

class QTimer;
class QTreeView;
class QWidget;

namespace recipients {
class RecipientCommands;
class SendLogView;
class TRecipientList;
}  // namespace recipients

namespace campaign {

class ContentPanel;
class RunJournal;

// The parts of the main window a campaign shows itself in. The window owns
// them all; the sender only points at them.
// The rows a campaign sends: the checked rows of the list in order, each
// with its values for the list's field names.
std::vector<RunRow> CheckedRunRows(const recipients::TRecipientList& list);

struct CampaignParts {
  QWidget* window = nullptr;  // parent of the boxes
  recipients::TRecipientList* list = nullptr;
  QTreeView* listView = nullptr;
  // The message fields, the send, pause and stop buttons and the progress area.
  ContentPanel* content = nullptr;
  // The settings fields as a run reads them, taken on the GUI thread: each
  // value named by its member, so no order of fields can put one in the
  // place of another. The texts are code page bytes, but the sender's name
  // is UTF-8. The view calls SettingsChanged when a field changes.
  std::function<SendSettings()> settings;
  recipients::SendLogView* successList = nullptr;
  recipients::SendLogView* failList = nullptr;
  recipients::RecipientCommands* commands = nullptr;
};

// The send command as a view of a CampaignRun: it asks, takes the checked
// rows, the settings and the message, starts the run and paints what the
// run reports (pictures, status text, progress, times, logs, the result of
// every row). The network never blocks the window. While a run goes,
// nothing may start a second one or add, remove or reorder rows.
class CampaignSender : public QObject {
  Q_OBJECT

 public:
  static constexpr int kConnectLimitMs = campaign::kConnectLimitMs;
  static constexpr int kReadLimitMs = campaign::kReadLimitMs;

  explicit CampaignSender(CampaignParts parts, MonotonicClock clock = SteadyClock());

  // The limits every connection of later runs gets.
  void SetTimeLimits(int connectMs, int readMs);
  int ConnectLimitMs() const { return connectLimitMs_; }
  int ReadLimitMs() const { return readLimitMs_; }
  // Issuers later runs trust besides the system's (a company's own CA).
  void SetTlsCaFile(std::string path) { tlsCaFile_ = std::move(path); }
  ~CampaignSender() override;

  // Further controls that add, remove or replace rows (tool buttons, an
  // import dialog): disabled while a campaign runs.
  void SetRowChangers(std::vector<QWidget*> widgets);
  // Where each row's outcome is kept as it happens; null keeps none. Not
  // while a campaign runs.
  void SetJournal(RunJournal* journal);
  // Where every run is kept for 发送记录 (may be null; it must outlive
  // the sender), and when later runs may send.
  void SetHistory(RunHistory* history);
  void SetSchedule(std::function<SendSchedule()> schedule) { schedule_ = std::move(schedule); }

  bool Running() const { return session_->Running(); }
  // Rows that a stopped or paused run left: 继续 sends exactly these.
  bool CanContinue() const { return !Running() && !left_.empty(); }
  const RunTally& Tally() const { return session_->Tally(); }
  // The run options the campaign in the list began with.
  const RunOptions& CampaignOptions() const { return session_->Options(); }

  void SendToCheckedRecipients();
  void Continue();
  void Stop();
  // 暂停 while running, 继续 after.
  void PauseOrContinue();
  // Unselects every row, sets picture 0 on each checked one and counts them.
  int PrepareCheckedRecipients();
  // Asks whether a running campaign is to stop so the window can close;
  // true when the window may close (no run, or stopped).
  bool AskToStopForClose();
  // Shows the rows and the message of a campaign the program did not live
  // to finish, for 继续; false when the journal holds none.
  bool RestoreUnfinished();
  // The failure reasons as CSV, to a file the user chooses.
  void ExportFailureReasons(const QString& path);

  SendSettings SettingsSnapshot() const;
  MessageTemplate MessageSnapshot() const;
  // A settings field changed: a run under way takes it from its next row on.
  void SettingsChanged() { PushSnapshot(); }

 signals:
  // The window shows the row being sent (picture, status text, progress).
  void RowShown(int row);
  void RunStarted();
  void RunEnded();
  // A run ended on something the user may settle for the next attempt (an
  // untrusted certificate, a login that would cross in the clear); the
  // window asks in place of the end's box. `settings` names the server.
  void ServerQuestion(const campaign::RowOutcome& outcome, const campaign::SendSettings& settings);

 private:
  class RunLock;

  // `fresh`: a new campaign; else the campaign's rows a run left.
  void Start(std::vector<RunRow> rows, const SendSettings& settings, bool fresh);
  void PrepareWindow(int rows, bool fresh);
  // The time the campaign has been sending, its pauses left out.
  std::chrono::milliseconds Elapsed() const;
  void OnRowStarted(int row, int ordinal, int attempt);
  void OnRowFinished(int row, const RowOutcome& outcome);
  void OnFinished(const RunEnd& end);
  void OnWaiting(const QDateTime& resumeAt, const QString& why);
  void PushSnapshot();
  void ShowTimes(std::chrono::milliseconds elapsed, int finished, int total);
  void SelectOnly(int row);
  void ScrollIntoView(int row);
  void UpdateButtons();
  void FinishWindow(const RunEnd& end);
  void RebuildFailureLog();
  void HoldPaint();
  void ReleasePaint();
  std::vector<QWidget*> PaintedPerRow() const;

  CampaignParts parts_;
  MonotonicClock clock_;
  std::vector<QPointer<QWidget>> rowChangers_;
  std::unique_ptr<CampaignSession> session_;
  RunHistory* history_ = nullptr;
  std::function<SendSchedule()> schedule_;
  int connectLimitMs_ = kConnectLimitMs;
  int readLimitMs_ = kReadLimitMs;
  std::string tlsCaFile_;
  std::unique_ptr<RunLock> lock_;
  std::vector<RunRow> left_;  // rows a stopped or paused run left
  bool userEnded_ = false;    // the user pressed 停止 or 暂停
  bool retried_ = false;      // some row was sent again in a retry round
  // A near server finishes hundreds of rows a second, far more than a
  // screen shows: the widgets that change with every row repaint at most
  // once a frame.
  QTimer* frame_ = nullptr;
  QTimer* tick_ = nullptr;  // the elapsed time, once a second while a run goes
  bool paintHeld_ = false;
  int total_ = 0;          // the campaign's rows
  int finished_ = 0;       // of them, those with an outcome
  int startedBefore_ = 0;  // rows earlier runs of the campaign went through
  std::chrono::milliseconds started_{0};
  std::chrono::milliseconds elapsedBefore_{0};
  std::optional<RowOutcome> question_;  // the run's first row the user may settle
};

// "正在发送邮件:" and the address as it is, then ", [ordinal / total 封]".
QString SendingStatusText(const std::string& address, int ordinal, int total);

}  // namespace campaign
