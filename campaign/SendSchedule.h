#pragma once
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "campaign/CampaignRun.h"

namespace campaign {

class RunHistory;

// The local time; tests give a clock of their own and need not wait.
using WallClock = std::function<QDateTime()>;

// When a campaign may send (定时发送): not before its start, only inside
// its hours and days, and no more than so many messages a day from one
// account. Every part is optional; an empty schedule sends at once.
struct SendSchedule {
  QDateTime startAt;        // invalid: at once
  QTime windowFrom;         // both invalid: all day; a window past midnight (22:00-06:00) wraps
  QTime windowTo;
  bool workingDaysOnly = false;  // Monday to Friday
  int perDay = 0;                // messages per account and local day; 0: no cap

  bool HasWindow() const { return windowFrom.isValid() && windowTo.isValid() && windowFrom != windowTo; }
  bool Empty() const { return !startAt.isValid() && !HasWindow() && !workingDaysOnly && perDay <= 0; }
  // Whether a message may start at `now`, the daily cap aside.
  bool IsOpen(const QDateTime& now) const;
  // The first moment at or after `now` when IsOpen holds.
  QDateTime NextOpen(const QDateTime& now) const;
  // The first moment of the next day when the window opens: where a run
  // that reached its daily cap goes on.
  QDateTime NextDayOpen(const QDateTime& now) const;
};

// "09:00-18:00" (also with "–" or "~"); nothing when it is not two times.
std::optional<std::pair<QTime, QTime>> ParseWindow(const QString& text);
// "2026-12-17 09:00" (seconds and a "T" allowed); invalid when it is not a time.
QDateTime ParseStartTime(const QString& text);
// "还有 1 小时 05 分 03 秒", for a countdown.
QString CountdownText(qint64 seconds);

// Stands before the run's journal and lets a row start only while the
// schedule allows, counting each started row against its account's day in
// the history. A row it holds back ends the run as a pause whose ResumeAt
// says when sending may go on; the session then starts again by itself.
class ScheduleGate : public RunObserver {
 public:
  ScheduleGate(SendSchedule schedule, std::string account, WallClock clock, RunHistory* history,
               RunObserver* next);

  bool RowStarted(const RunRow& row) override;
  bool RowTextDue(const RunRow& row) override;
  QString Refusal() const override;
  void RowFinished(const RunRow& row, const RowOutcome& outcome) override;
  void ThreadEnded() override;

  // When the schedule will let the next row start; invalid when no row was
  // held back by it (the run ended for another reason).
  QDateTime ResumeAt() const;

 private:
  QDateTime Now() const;
  QDate Today() const;

  SendSchedule schedule_;
  std::string account_;
  WallClock clock_;
  RunHistory* history_;
  RunObserver* next_;
  mutable std::mutex mutex_;
  QString refusal_;
  QDateTime resumeAt_;
  int countedToday_ = 0;  // without a history: the cap counts this run's rows
  QDate countedDay_;
};

}  // namespace campaign
