#pragma once
#include <string>

#include "platform/LocalClock.h"

namespace mail {

// Signed hours and minutes east of UTC; both negative west of it.
struct TUtcOffset {
  int hours = 0;
  int minutes = 0;
  bool negative = false;
};

// The offset in force now. Throws EMailException "Failed attempting to
// retrieve time zone information." when the clock cannot tell it.
TUtcOffset LocalUtcOffset();

// "Sun, 5 Jan 2025 09:03:07 +0800": the offset is the one in force now,
// whatever date is written.
std::string FormatMailDate(const platform::LocalDateTime& dateTime);

}  // namespace mail
