/*
 * Clock and time helpers for a run's progress display.
 */
#include "campaign/ProgressTimes.h"

#include <cstdio>

namespace campaign {

MonotonicClock SteadyClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  };
}

std::string FormatClockTime(std::chrono::milliseconds time) {
  const long long seconds = time.count() > 0 ? time.count() / 1000 : 0;
  char text[32];
  // For example, 3725999 ms gives 3725 s, which reads "01:02:05".
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

std::optional<std::chrono::milliseconds> EstimateRemaining(std::chrono::milliseconds elapsed, int finished,
                                                          int total) {
  // Without a finished row there is no mean to go by.
  if (finished <= 0) return std::nullopt;
  // Otherwise it is the remaining rows at the mean so far: 10000 ms elapsed with 3 of 10 finished
  // gives 10000*7/3 = 23333 ms.
  if (total <= finished || elapsed.count() <= 0) return std::chrono::milliseconds(0);
  // Multiply before dividing, so a fast mean below a millisecond still counts.
  return std::chrono::milliseconds(elapsed.count() * (total - finished) / finished);
}

}  // namespace campaign
