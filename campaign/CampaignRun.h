#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "campaign/MessageComposer.h"
#include "campaign/Pacer.h"
#include "campaign/ProgressTimes.h"
#include "campaign/RowOutcome.h"
#include "campaign/SendSettings.h"

namespace platform {
class Transport;
}
namespace smtp {
class TSMTP;
}

namespace campaign {

// How long a provider that asks for a pause (163's MI:SFQ) gets before the
// run goes on.
inline constexpr std::chrono::minutes kProviderPause{15};

// One row to send: its position in the recipient list and its texts.
struct RunRow {
  // A constructor rather than an aggregate, so that rows made without the
  // other columns need not spell them out.
  RunRow(int index = 0, std::string name = {}, std::string address = {}, std::vector<std::string> values = {})
      : index(index), name(std::move(name)), address(std::move(address)), values(std::move(values)) {}

  int index = 0;
  std::string name;
  std::string address;
  // The row's other columns, UTF-8, one for each MessageTemplate::fieldNames
  // entry; fewer when the list has fewer (a missing value is empty).
  std::vector<std::string> values;
};

// How a run ended.
struct RunEnd {
  bool stopped = false;    // the user stopped it
  bool paused = false;     // it paused: the user asked, or the server said the account may send no more
  QString reason;          // why it ended early; empty when it went through
  std::vector<int> notSent;  // list positions of the rows not sent, in list order
};

// Hears a run's reports on the run's own threads, as they happen (before
// the signals reach the window): the journal keeps them here.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // When the row starts, before its connection; false: the row must not be
  // sent, and no row after it (Refusal says why, for the run's end).
  virtual bool RowStarted(const RunRow& /*row*/) { return true; }
  // Once the server has said it takes the row's message text, before its
  // first byte leaves: what RowStarted began may finish meanwhile, and must
  // be done by now. False as for RowStarted; the text then never leaves.
  virtual bool RowTextDue(const RunRow& /*row*/) { return true; }
  virtual QString Refusal() const { return {}; }
  virtual void RowFinished(const RunRow& /*row*/, const RowOutcome& /*outcome*/) {}
  // The last call on a sending thread.
  virtual void ThreadEnded() {}
};

// A campaign run without widgets: sends one message to every row on
// threads of its own, one connection per row (the previous row's QUIT
// comes at the next row), and reports each row's start and outcome and the
// end through queued signals. The settings and the message are read afresh
// for every row, so a change pushed during the run counts from the next row
// on.
class CampaignRun : public QObject {
  Q_OBJECT

 public:
  using ClientFactory = std::function<std::unique_ptr<smtp::TSMTP>()>;

  // What tests replace: the clock and the waits of pacing and retries.
  struct Timing {
    MonotonicClock clock;  // empty: the steady clock
    Sleeper sleep;         // empty: a wait that a stop cuts short
  };

  CampaignRun(std::vector<RunRow> rows, SendSettings settings, MessageTemplate message, ClientFactory factory,
              Timing timing = {});
  ~CampaignRun() override;

  // Reports go to the observer too; it must outlive the run.
  void SetObserver(RunObserver* observer) { observer_ = observer; }

  void Start();
  // Ends the rows in flight at once (their connections are closed from
  // here) and sends no more; rows not sent are reported in the end.
  void Stop();
  // Lets the rows in flight finish, then ends as a pause.
  void Pause();
  // Waits until the sending threads have ended; the end is reported after.
  void Wait();
  bool Running() const { return running_; }

  // From the next row on.
  void UpdateSettings(const SendSettings& settings);
  void UpdateMessage(const MessageTemplate& message);

 signals:
  void RowStarted(int row, int ordinal, int attempt);
  void RowFinished(int row, campaign::RowOutcome outcome);
  void Finished(campaign::RunEnd end);

 private:
  struct Slot;

  void Main();
  // One pass over the queue with every connection.
  void Pass(std::vector<std::size_t> queue, int attempt);
  void WorkOn(Slot& slot, int attempt);
  bool Take(std::size_t& row, std::size_t slot);
  RowOutcome SendOne(smtp::TSMTP& client, const RunRow& row);
  void Judge(std::size_t row, RowOutcome& outcome);
  void Requeue(std::size_t row);
  bool TraceEveryRow() const;
  void Report(std::size_t row, const RowOutcome& outcome);
  void EndEarly(bool stop, const QString& reason);
  bool Stopping() const { return stopping_ || pausing_; }
  bool SleepUnlessStopped(std::chrono::milliseconds span);
  void Finish();

  std::vector<RunRow> rows_;
  ClientFactory factory_;
  MonotonicClock clock_;
  Sleeper sleep_;
  RunObserver* observer_ = nullptr;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  SendSettings settings_;
  MessageTemplate message_;
  std::vector<std::size_t> queue_;  // of the pass under way
  std::size_t next_ = 0;
  std::vector<RowOutcome> outcomes_;
  std::vector<bool> finished_;  // the row has its last outcome
  std::vector<int> requeues_;
  std::vector<Slot*> slots_;
  std::atomic<bool> connectedOnce_{false};
  // The connections a provider still allows: the slots beyond take no more rows.
  std::atomic<int> connectionLimit_{RunOptions::kMaxConnections};
  // The steady clock's milliseconds before which no row starts: a
  // provider asked for a pause.
  std::atomic<std::int64_t> pausedUntilMs_{0};
  QString endReason_;

  std::atomic<bool> stopping_{false};
  std::atomic<bool> pausing_{false};
  std::atomic<bool> running_{false};
  std::unique_ptr<Pacer> pacer_;
  std::thread main_;
};

// The client every connection of a run gets when nobody says otherwise: a
// TSMTP with the settings' time limits and trusted issuers.
std::unique_ptr<smtp::TSMTP> NewCampaignClient(const SendSettings& settings = {});

}  // namespace campaign

Q_DECLARE_METATYPE(campaign::RowOutcome)
Q_DECLARE_METATYPE(campaign::RunEnd)
