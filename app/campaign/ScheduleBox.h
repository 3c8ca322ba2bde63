#pragma once
#include <QWidget>

#include "campaign/SendSchedule.h"

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QSpinBox;
class QTimeEdit;
class QTimer;

namespace campaign {

// 定时发送 in the run options: a start time, the hours and days to send
// in and a daily cap per account, with the countdown to the next moment
// the schedule lets a message go. A schedule is for the campaign at hand,
// so it is not kept in Setup.ini.
class ScheduleBox : public QWidget {
  Q_OBJECT

 public:
  // The clock is for tests.
  explicit ScheduleBox(QWidget* parent = nullptr, WallClock clock = {});

  SendSchedule Schedule() const;

  QCheckBox* StartBox() const { return startBox_; }
  QDateTimeEdit* StartEdit() const { return startEdit_; }
  QCheckBox* WindowBox() const { return windowBox_; }
  QTimeEdit* FromEdit() const { return from_; }
  QTimeEdit* ToEdit() const { return to_; }
  QCheckBox* WorkingDaysBox() const { return workingDays_; }
  QSpinBox* PerDayEdit() const { return perDay_; }
  QLabel* CountdownLabel() const { return countdown_; }

 public slots:
  void UpdateCountdown();

 private:
  WallClock clock_;
  QCheckBox* startBox_ = nullptr;
  QDateTimeEdit* startEdit_ = nullptr;
  QCheckBox* windowBox_ = nullptr;
  QTimeEdit* from_ = nullptr;
  QTimeEdit* to_ = nullptr;
  QCheckBox* workingDays_ = nullptr;
  QSpinBox* perDay_ = nullptr;
  QLabel* countdown_ = nullptr;
  QTimer* tick_ = nullptr;
};

}  // namespace campaign
