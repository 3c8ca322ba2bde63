/*
 * Formats a date and time as a mail Date value carrying the offset in force now, with the weekday
 * worked out from the date and a clock failure turned into EMailException.
 */
#include "mail/MailDate.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "mail/MailException.h"
#include "platform/System.h"

namespace mail {

namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The weekday follows from the date itself, so a hand-made date with a
// stale weekday field still gets a true day name.
int WeekdayOf(const platform::LocalDateTime& t) {
  const std::chrono::year_month_day date{std::chrono::year{t.year}, std::chrono::month{static_cast<unsigned>(t.month)},
                                         std::chrono::day{static_cast<unsigned>(t.day)}};
  // An impossible date such as 31 April keeps the stored weekday, wrapped into 0 to 6: -1 gives 6,
  // "Sat".
  if (!date.ok()) return ((t.dayOfWeek % 7) + 7) % 7;
  // c_encoding counts Sunday as 0, the order of kDayNames.
  return static_cast<int>(std::chrono::weekday{std::chrono::sys_days{date}}.c_encoding());
}

}  // namespace

TUtcOffset LocalUtcOffset() {
  int offsetMinutes = 0;
  try {
    offsetMinutes = platform::System::Clock().UtcOffsetMinutes();
  } catch (const platform::TimeZoneError&) {
    throw EMailException("Failed attempting to retrieve time zone information.");
  }
  const int magnitude = std::abs(offsetMinutes);
  // Both parts carry the sign: -330 minutes gives -5 and -30 with negative set, printed as
  // "-0530".
  const int sign = offsetMinutes < 0 ? -1 : 1;
  return TUtcOffset{sign * (magnitude / 60), sign * (magnitude % 60), offsetMinutes < 0};
}

std::string FormatMailDate(const platform::LocalDateTime& dateTime) {
  const TUtcOffset offset = LocalUtcOffset();
  // An out-of-range month still names one: 13 gives "Jan", 0 gives "Dec".
  const int monthIndex = ((dateTime.month - 1) % 12 + 12) % 12;
  char text[80];
  std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02d%02d", kDayNames[WeekdayOf(dateTime)],
                dateTime.day, kMonthNames[monthIndex], dateTime.year, dateTime.hour, dateTime.minute,
                dateTime.second, offset.negative ? '-' : '+', std::abs(offset.hours), std::abs(offset.minutes));
  return text;
}

}  // namespace mail
