#pragma once
#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <mutex>

#include "campaign/CampaignRun.h"
#include "campaign/RowOutcome.h"

namespace campaign {

// Carries a run's reports from its sending threads to the thread this
// object lives on, in batches: against a near server a row takes less than
// waking a window or a terminal for its report would, and every wake takes
// a turn of the processor from the sending thread and the server. A row's
// report waits at most kBatchDelay; the end of a run comes at once, after
// every report before it. The order is the run's, also when a receiver
// opens a dialog and its event loop while the batch is being handed on.
class RunReports : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kBatchDelay{20};

  explicit RunReports(QObject* parent = nullptr);

  // Takes the run's reports from now on; they reach this object's signals.
  void Listen(CampaignRun& run);
  // Hands on at once every report that has come in, on this object's
  // thread: after the run's threads have ended, its last ones.
  void HandOn();

 signals:
  void RowStarted(int row, int ordinal, int attempt);
  void RowFinished(int row, campaign::RowOutcome outcome);
  void Finished(campaign::RunEnd end);

 private:
  struct Report {
    enum class Kind { Started, Finished, End } kind = Kind::Started;
    int row = 0;
    int ordinal = 0;
    int attempt = 0;
    RowOutcome outcome;
    RunEnd end;
  };

  // Called on a sending thread.
  void Put(Report report);
  // On this object's thread.
  void StartBatch();
  void Emit(const Report& report);

  QTimer batch_;
  std::mutex mutex_;
  std::deque<Report> inbox_;
  bool wakePosted_ = false;  // a batch is on its way: no other wake is needed
};

}  // namespace campaign
