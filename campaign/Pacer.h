#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

#include "campaign/ProgressTimes.h"

namespace campaign {

// Waits for a span of time; false when it ended early because the run is
// stopping.
using Sleeper = std::function<bool(std::chrono::milliseconds)>;

// Keeps a run within so many messages a minute and an hour, and slows it
// down when the server says it is sending too fast. Shared by every
// connection of a run.
class Pacer {
 public:
  Pacer(int perMinute, int perHour, MonotonicClock clock, Sleeper sleep);

  // Blocks until one more message may start, then counts it; false when
  // the wait was cut short by a stop.
  bool WaitTurn();
  // The server asked to slow down: from now on at least twice the former
  // gap (at least kFirstGap) between two messages, up to kLongestGap.
  void SlowDown();
  bool Active() const { return perMinute_ > 0 || perHour_ > 0; }
  std::chrono::milliseconds Gap() const;

  static constexpr std::chrono::milliseconds kFirstGap{2000};
  static constexpr std::chrono::milliseconds kLongestGap{120000};

 private:
  // How long the next message must still wait; zero when it may go.
  std::chrono::milliseconds WaitNeeded(std::chrono::milliseconds now) const;

  const int perMinute_;
  const int perHour_;
  MonotonicClock clock_;
  Sleeper sleep_;
  mutable std::mutex mutex_;
  std::deque<std::chrono::milliseconds> starts_;  // of the last hour
  std::chrono::milliseconds gap_{0};
};

}  // namespace campaign
