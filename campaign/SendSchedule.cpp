/*
 * Decides when a scheduled campaign may start a row, and through ScheduleGate holds rows back
 * outside that time or past the daily cap. SendSchedule::IsOpen is the one test of time; NextOpen
 * and NextDayOpen step forward with it to find where a paused run goes on. ScheduleGate checks the
 * schedule and the cap under its mutex, counts the row, and then asks the next observer, taking
 * the count back if that observer refuses. Refusal and ResumeAt describe the last hold-back and
 * are read after a refused RowStarted.
 */
#include "campaign/SendSchedule.h"

#include <QRegularExpression>
#include <algorithm>

#include "campaign/RunHistory.h"
#include "platform/LocalClock.h"

namespace campaign {

namespace {

// Far enough to pass a weekend and a window that opens once a day.
constexpr int kDaysLookedAhead = 9;

// Minutes only, as shown in the refusal sentences.
QString TimeText(const QDateTime& time) { return time.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

}  // namespace

// The checks run in order: start time, then weekday (Qt numbers Saturday 6 and Sunday 7), then the
// window. The window is half-open, so 09:00-18:00 admits 17:59 but not 18:00. When windowFrom is
// not before windowTo the window wraps: 22:00-06:00 admits 23:30 and 05:59. An end of 00:00, from
// "24:00", makes 09:00-00:00 admit everything from 09:00 on.
bool SendSchedule::IsOpen(const QDateTime& now) const {
  if (startAt.isValid() && now < startAt) return false;
  if (workingDaysOnly && now.date().dayOfWeek() > 5) return false;
  if (!HasWindow()) return true;
  const QTime t = now.time();
  if (windowFrom < windowTo) return t >= windowFrom && t < windowTo;
  return t >= windowFrom || t < windowTo;
}

// Each day's midnight and window start are tried in time order, and a candidate is kept only if it
// is not before `from`. Example with a window of 09:00-18:00 on working days and a start at Friday
// 19:00: Friday's candidates are past, and Saturday and Sunday fail the weekday test. Monday 00:00
// is outside the window, so Monday 09:00 is returned. The result is invalid when nothing opens
// within the span searched.
QDateTime SendSchedule::NextOpen(const QDateTime& now) const {
  // A startAt later than now moves the search to startAt, so that start is itself the answer when
  // it falls on an allowed day inside the window.
  const QDateTime from = startAt.isValid() ? std::max(now, startAt) : now;
  if (IsOpen(from)) return from;
  // Only the start of a day or of the window can open what is closed.
  for (int day = 0; day <= kDaysLookedAhead; ++day) {
    const QDate date = from.date().addDays(day);
    for (const QTime& at : {QTime(0, 0), HasWindow() ? windowFrom : QTime(0, 0)}) {
      const QDateTime candidate(date, at);
      if (candidate >= from && IsOpen(candidate)) return candidate;
    }
  }
  return {};
}

QDateTime SendSchedule::NextDayOpen(const QDateTime& now) const {
  // Starting at the next day's midnight makes a capped run go on at that day's first open moment,
  // never later on the same day.
  return NextOpen(QDateTime(now.date().addDays(1), QTime(0, 0)));
}

// Equal times are refused, because HasWindow would read them as no window at all. "24:00" passes
// only as the end; as a start, QTime rejects hour 24 and the whole text is refused.
std::optional<std::pair<QTime, QTime>> ParseWindow(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral(R"(^\s*(\d{1,2}:\d{2})\s*[-–~～至]\s*(\d{1,2}:\d{2})\s*$)"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const QTime from = QTime::fromString(match.captured(1), QStringLiteral("H:mm"));
  // "24:00" is the end of the day.
  const QTime to = match.captured(2) == QStringLiteral("24:00")
                       ? QTime(0, 0)
                       : QTime::fromString(match.captured(2), QStringLiteral("H:mm"));
  if (!from.isValid() || !to.isValid() || from == to) return std::nullopt;
  return std::make_pair(from, to);
}

// The formats are tried in order and the first one that parses wins; the last one admits an hour
// written with one digit, such as 9:05.
QDateTime ParseStartTime(const QString& text) {
  const QString trimmed = text.trimmed();
  for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                                QStringLiteral("yyyy-MM-ddTHH:mm"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                                QStringLiteral("yyyy-MM-dd H:mm")}) {
    const QDateTime time = QDateTime::fromString(trimmed, format);
    if (time.isValid()) return time;
  }
  return {};
}

// A negative count shows as zero. Days appear only when nonzero, hours when days or hours are
// nonzero, and minutes and seconds always, padded to two digits. For example, 3903 gives 1 hour 05
// min 03 s, and 86430 gives 1 day 0 hours 00 min 30 s.
QString CountdownText(qint64 seconds) {
  seconds = std::max<qint64>(seconds, 0);
  const qint64 days = seconds / 86400;
  const qint64 hours = seconds % 86400 / 3600;
  const qint64 minutes = seconds % 3600 / 60;
  const qint64 rest = seconds % 60;
  QString text = QStringLiteral("还有 ");
  if (days > 0) text += QStringLiteral("%1 天 ").arg(days);
  if (days > 0 || hours > 0) text += QStringLiteral("%1 小时 ").arg(hours);
  text += QStringLiteral("%1 分 %2 秒").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
  return text;
}

ScheduleGate::ScheduleGate(SendSchedule schedule, std::string account, WallClock clock, RunHistory* history,
                           RunObserver* next)
    : schedule_(std::move(schedule)),
      account_(std::move(account)),
      clock_(std::move(clock)),
      history_(history),
      next_(next) {}

// An injected clock_ wins; without one, the system's local time is used.
QDateTime ScheduleGate::Now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

QDate ScheduleGate::Today() const {
  if (clock_) return clock_().date();
  // Qt's local time looks at the zone's file on every call; the day alone
  // is had without.
  const platform::LocalDateTime now = platform::SystemClock().Now();
  return QDate(now.year, now.month, now.day);
}

bool ScheduleGate::RowStarted(const RunRow& row) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Without a schedule only the day counts, for the history's daily totals.
    const QDateTime now = schedule_.Empty() ? QDateTime() : Now();
    // Empty() implies perDay of 0 or below, so the cap branch below never runs with the invalid
    // `now` of an empty schedule.
    if (!schedule_.Empty() && !schedule_.IsOpen(now)) {
      resumeAt_ = schedule_.NextOpen(now);
      refusal_ = QStringLiteral("不在发送时段内，将于 %1 自动继续发送").arg(TimeText(resumeAt_));
      return false;
    }
    const QDate today = schedule_.Empty() ? Today() : now.date();
    // The local count starts again each new day; it serves as the cap's count only when there is
    // no history.
    if (countedDay_ != today) {
      countedDay_ = today;
      countedToday_ = 0;
    }
    // Counted on start, so connections sending at once cannot pass the cap together.
    const int sent = history_ != nullptr ? history_->SentOn(account_, today) : countedToday_;
    if (schedule_.perDay > 0 && sent >= schedule_.perDay) {
      resumeAt_ = schedule_.NextDayOpen(now);
      refusal_ = QStringLiteral("今天已发送 %1 封，达到每天最多发送的数量，将于 %2 自动继续发送")
                     .arg(sent)
                     .arg(TimeText(resumeAt_));
      return false;
    }
    // The row is counted before the lock is released, so the next caller already sees it.
    ++countedToday_;
    if (history_ != nullptr) history_->CountSent(account_, today);
  }
  // The next observer is called outside the lock. If it refuses, the row never started: its
  // refusal text is adopted, and both counts taken above are given back on countedDay_.
  if (next_ == nullptr || next_->RowStarted(row)) return true;
  const std::lock_guard<std::mutex> lock(mutex_);
  refusal_ = next_->Refusal();
  --countedToday_;
  if (history_ != nullptr) history_->CountSent(account_, countedDay_, -1);
  return false;
}

bool ScheduleGate::RowTextDue(const RunRow& row) {
  // Only the next observer can refuse at this step; the schedule is checked once, when the row
  // starts.
  if (next_ == nullptr || next_->RowTextDue(row)) return true;
  const std::lock_guard<std::mutex> lock(mutex_);
  refusal_ = next_->Refusal();
  return false;
}

QString ScheduleGate::Refusal() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return refusal_;
}

void ScheduleGate::RowFinished(const RunRow& row, const RowOutcome& outcome) {
  if (next_ != nullptr) next_->RowFinished(row, outcome);
}

void ScheduleGate::ThreadEnded() {
  if (next_ != nullptr) next_->ThreadEnded();
}

QDateTime ScheduleGate::ResumeAt() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return resumeAt_;
}

}  // namespace campaign
