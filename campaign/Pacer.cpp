/*
 * Throttles all connections of a run through one mutex-guarded list of the start times from the
 * last hour. WaitTurn prunes that list and asks WaitNeeded how long the per-minute, per-hour and
 * slow-down gap limits still hold the next message. It then either records the start or sleeps
 * outside the lock and looks again.
 */
#include "campaign/Pacer.h"

#include <algorithm>
#include <utility>

namespace campaign {

namespace {

constexpr std::chrono::milliseconds kMinute{60000};
constexpr std::chrono::milliseconds kHour{3600000};

}  // namespace

// A negative limit is stored as zero, which WaitNeeded treats as no limit.
Pacer::Pacer(int perMinute, int perHour, MonotonicClock clock, Sleeper sleep)
    : perMinute_(std::max(perMinute, 0)),
      perHour_(std::max(perHour, 0)),
      clock_(std::move(clock)),
      sleep_(std::move(sleep)) {}

std::chrono::milliseconds Pacer::Gap() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return gap_;
}

void Pacer::SlowDown() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // From no gap, 0 doubled is raised to kFirstGap (2 s), then grows to 4 s, 8 s and so on, capped
  // at 120 s.
  gap_ = std::clamp(gap_ * 2, kFirstGap, kLongestGap);
}

std::chrono::milliseconds Pacer::WaitNeeded(std::chrono::milliseconds now) const {
  std::chrono::milliseconds wait{0};
  const auto countSince = [&](std::chrono::milliseconds span) {
    return std::count_if(starts_.begin(), starts_.end(), [&](auto start) { return now - start < span; });
  };
  // The oldest start inside the window leaves it first.
  const auto waitFor = [&](int limit, std::chrono::milliseconds span) {
    if (limit <= 0 || countSince(span) < limit) return;
    const auto inside = std::find_if(starts_.begin(), starts_.end(), [&](auto start) { return now - start < span; });
    // starts_ is in time order, so this is the start whose leaving brings the count below the
    // limit: with limit 2, starts at 10 s, 20 s and 30 s, and now 40 s, it picks 20 s and waits
    // 20+60-40 = 40 s.
    const auto oldest = *(inside + (countSince(span) - limit));
    wait = std::max(wait, oldest + span - now);
  };
  waitFor(perMinute_, kMinute);
  waitFor(perHour_, kHour);
  if (gap_.count() > 0 && !starts_.empty()) wait = std::max(wait, starts_.back() + gap_ - now);
  return wait;
}

bool Pacer::WaitTurn() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const std::chrono::milliseconds now = clock_();
    while (!starts_.empty() && now - starts_.front() >= kHour) starts_.pop_front();
    const std::chrono::milliseconds wait = WaitNeeded(now);
    if (wait.count() <= 0) {
      starts_.push_back(now);
      return true;
    }
    // Other connections may count their messages meanwhile; the loop then
    // looks again.
    lock.unlock();
    if (!sleep_(wait)) return false;
    lock.lock();
  }
}

}  // namespace campaign
