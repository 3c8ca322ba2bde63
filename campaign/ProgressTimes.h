#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace campaign {

// Milliseconds on a clock that never goes back; a campaign measures its own
// run with it, and tests script it.
using MonotonicClock = std::function<std::chrono::milliseconds()>;
MonotonicClock SteadyClock();

// "HH:MM:SS", whole seconds rounded down; the hours grow past two digits
// rather than wrap, and a negative time reads as zero.
std::string FormatClockTime(std::chrono::milliseconds time);

// Time still needed for the rows not yet finished, at the mean time of the
// finished ones: unknown before the first has finished, zero when none is
// left.
std::optional<std::chrono::milliseconds> EstimateRemaining(std::chrono::milliseconds elapsed, int finished, int total);

}  // namespace campaign
