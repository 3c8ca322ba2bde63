/*
 * Reads the local time through localtime_r on each call: SystemClock reshapes the broken-down
 * struct into a LocalDateTime or a UTC offset, and LocalTimestamp formats it as sortable text.
 */
#include "platform/LocalClock.h"

#include <cstdio>
#include <ctime>

namespace platform {

namespace {

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) {
    throw TimeZoneError("Failed attempting to retrieve time zone information.");
  }
  return local;
}

}  // namespace

LocalDateTime SystemClock::Now() const {
  const std::tm t = LocalNow();
  // tm counts years from 1900 and months from 0, so both are shifted to the calendar values
  // LocalDateTime holds.
  return LocalDateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
}

int SystemClock::UtcOffsetMinutes() const {
  // tm_gmtoff is in seconds east of UTC; integer division drops any leftover seconds.
  return static_cast<int>(LocalNow().tm_gmtoff / 60);
}

std::string LocalTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  // Without a zone the time still orders the rows: UTC then.
  if (localtime_r(&now, &t) == nullptr) gmtime_r(&now, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

}  // namespace platform
