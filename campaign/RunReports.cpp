/*
 * Moves a run's reports from its sending threads to this object's thread. Put, called on a sending
 * thread, appends to a queue guarded by a mutex and posts at most one queued wake at a time. That
 * wake starts a single-shot timer, whose timeout calls HandOn to drain the queue in order and emit
 * the signals. The end of a run skips the timer and posts HandOn directly.
 */
#include "campaign/RunReports.h"

#include <utility>

namespace campaign {

RunReports::RunReports(QObject* parent) : QObject(parent) {
  batch_.setSingleShot(true);
  batch_.setInterval(kBatchDelay);
  connect(&batch_, &QTimer::timeout, this, &RunReports::HandOn);
}

// The connections are direct, so the lambdas run on the sending thread that emits; Put does the
// crossing to this thread.
void RunReports::Listen(CampaignRun& run) {
  connect(
      &run, &CampaignRun::RowStarted, this,
      [this](int row, int ordinal, int attempt) { Put({Report::Kind::Started, row, ordinal, attempt, {}, {}}); },
      Qt::DirectConnection);
  connect(
      &run, &CampaignRun::RowFinished, this,
      [this](int row, const RowOutcome& outcome) { Put({Report::Kind::Finished, row, 0, 0, outcome, {}}); },
      Qt::DirectConnection);
  connect(
      &run, &CampaignRun::Finished, this,
      [this](const RunEnd& end) { Put({Report::Kind::End, 0, 0, 0, {}, end}); }, Qt::DirectConnection);
}

void RunReports::Put(Report report) {
  const bool end = report.kind == Report::Kind::End;
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    inbox_.push_back(std::move(report));
    // Only the first report after a drain posts a wake. For example, 50 rows finishing within 20
    // ms cost one queued StartBatch.
    wake = !wakePosted_;
    wakePosted_ = true;
  }
  if (end) {
    // Posted even when a wake is pending; the queue is first in, first out, so every earlier
    // report is emitted before the end.
    QMetaObject::invokeMethod(this, &RunReports::HandOn, Qt::QueuedConnection);
  } else if (wake) {
    QMetaObject::invokeMethod(this, &RunReports::StartBatch, Qt::QueuedConnection);
  }
}

void RunReports::StartBatch() {
  // An active timer is not restarted, so the wait counts from the first report of the batch and
  // later reports cannot push it back.
  if (!batch_.isActive()) batch_.start();
}

void RunReports::HandOn() {
  // HandOn may run through a direct post or call, so a pending timeout must not start another
  // pass.
  batch_.stop();
  // One report at a time off the shared queue: a receiver that runs an
  // event loop hands the following ones on from in there, still in order.
  for (;;) {
    Report report;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (inbox_.empty()) {
        // Cleared under the same lock that found the queue empty, so a report put just after this
        // posts a fresh wake instead of waiting unseen.
        wakePosted_ = false;
        return;
      }
      report = std::move(inbox_.front());
      inbox_.pop_front();
    }
    // Emitted outside the lock, so a receiver that blocks or runs an event loop does not hold up
    // the sending threads' Put.
    Emit(report);
  }
}

void RunReports::Emit(const Report& report) {
  switch (report.kind) {
    case Report::Kind::Started:
      emit RowStarted(report.row, report.ordinal, report.attempt);
      break;
    case Report::Kind::Finished:
      emit RowFinished(report.row, report.outcome);
      break;
    case Report::Kind::End:
      emit Finished(report.end);
      break;
  }
}

}  // namespace campaign
