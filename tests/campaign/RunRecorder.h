/*
 * Records a campaign run's row starts, row outcomes and end from whichever thread emits them, and
 * gives a run a scripted clock whose waits pass at once. The recorder's constructor connects three
 * lambdas that append to its lists under one mutex. Every getter copies its list or flag under
 * that same lock, so a test can poll while the run's threads still write. ScriptedTime hands the
 * run a reader and a waiter over one shared millisecond counter, which the run's waits and a
 * test's Advance both move.
 */
#pragma once
#include <QObject>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "campaign/CampaignRun.h"

namespace campaign::testing {

// Writes down what a run reports, on the run's own threads, and lets a
// test wait for its end without an event loop.
class RunRecorder {
 public:
  struct Started {
    int row;
    int ordinal;
    int attempt;
  };

  // The run is the context object, so the connections go when the run is destroyed. The lambdas
  // capture this, so the recorder must outlive every emission. DirectConnection runs each slot on
  // the emitting thread, which is why the lists need the mutex.
  explicit RunRecorder(CampaignRun& run) {
    QObject::connect(
        &run, &CampaignRun::RowStarted, &run,
        [this](int row, int ordinal, int attempt) {
          const std::lock_guard<std::mutex> lock(mutex_);
          started_.push_back({row, ordinal, attempt});
        },
        Qt::DirectConnection);
    QObject::connect(
        &run, &CampaignRun::RowFinished, &run,
        [this](int row, const RowOutcome& outcome) {
          const std::lock_guard<std::mutex> lock(mutex_);
          finished_.emplace_back(row, outcome);
        },
        Qt::DirectConnection);
    QObject::connect(
        &run, &CampaignRun::Finished, &run,
        [this](const RunEnd& end) {
          const std::lock_guard<std::mutex> lock(mutex_);
          end_ = end;
          ended_ = true;
        },
        Qt::DirectConnection);
  }

  std::vector<Started> StartedRows() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  std::vector<std::pair<int, RowOutcome>> Outcomes() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
  }
  // The last outcome of each row, by list position.
  RowOutcome LastOutcome(int row) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A row with no outcome yet reads as NotSent. A row reported twice, say Failed and then Sent
    // on a retry, yields the later one, Sent, since the loop keeps overwriting.
    RowOutcome last;
    last.result = RowResult::NotSent;
    for (const auto& [index, outcome] : finished_) {
      if (index == row) last = outcome;
    }
    return last;
  }
  bool Ended() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
  }
  RunEnd End() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return end_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Started> started_;
  std::vector<std::pair<int, RowOutcome>> finished_;
  RunEnd end_;
  bool ended_ = false;
};

// A clock that only the run's own waits move: every wait is written down
// and passes at once.
class ScriptedTime {
 public:
  // Both callables capture this, so this object must outlive any run holding the Timing. The
  // waiter never blocks and always returns true.
  CampaignRun::Timing Timing() {
    return {[this] {
              const std::lock_guard<std::mutex> lock(mutex_);
              return now_;
            },
            [this](std::chrono::milliseconds span) {
              const std::lock_guard<std::mutex> lock(mutex_);
              waits_.push_back(span);
              now_ += span;
              return true;
            }};
  }
  std::vector<std::chrono::milliseconds> Waits() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
  }
  // Moves the clock without recording a wait, so Waits() lists only the run's own pauses.
  void Advance(std::chrono::milliseconds span) {
    const std::lock_guard<std::mutex> lock(mutex_);
    now_ += span;
  }

 private:
  mutable std::mutex mutex_;
  std::chrono::milliseconds now_{0};
  std::vector<std::chrono::milliseconds> waits_;
};

}  // namespace campaign::testing
