#pragma once
#include <stdexcept>
#include <string>

namespace platform {

// A local date and time broken into the fields a "Date" header needs.
// All zero means "not set".
struct LocalDateTime {
  int year = 0;
  int month = 0;      // 1..12
  int day = 0;        // 1..31
  int dayOfWeek = 0;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool IsZero() const { return year == 0 && month == 0 && day == 0 && hour == 0 && minute == 0 && second == 0; }
  bool operator==(const LocalDateTime&) const = default;
};

// Thrown when the time-zone settings cannot be read.
class TimeZoneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The local clock and time zone. The system one reads localtime_r; tests
// install a fixed one.
class LocalClock {
 public:
  virtual ~LocalClock() = default;
  virtual LocalDateTime Now() const = 0;
  // Minutes east of UTC in force now (China: +480). Throws TimeZoneError.
  virtual int UtcOffsetMinutes() const = 0;
};

class SystemClock : public LocalClock {
 public:
  LocalDateTime Now() const override;
  int UtcOffsetMinutes() const override;
};

// A clock that always reads the same moment; for tests.
class FixedClock : public LocalClock {
 public:
  FixedClock(LocalDateTime now, int offsetMinutes) : now_(now), offset_(offsetMinutes) {}
  LocalDateTime Now() const override { return now_; }
  int UtcOffsetMinutes() const override { return offset_; }
  void Set(LocalDateTime now) { now_ = now; }

 private:
  LocalDateTime now_;
  int offset_;
};

// The local time now as "yyyy-MM-dd HH:mm:ss", the form the journal, the
// logs and the lists keep. Read through localtime_r, which looks at the
// zone once per process: Qt's local time looks at /etc/localtime again on
// every call, and a campaign asks several times per row.
std::string LocalTimestamp();

}  // namespace platform
