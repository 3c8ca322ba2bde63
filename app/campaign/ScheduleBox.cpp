/*
 * Builds the scheduling panel: check boxes switch on a start time and a daily sending window, and
 * further controls set a working-days flag and a daily cap. Schedule() reads the controls into a
 * SendSchedule. UpdateCountdown asks that schedule for its next open moment after the injected
 * clock's time and shows it. A one-second timer and the edits to most controls re-run the
 * countdown, so the label stays current without the user doing anything.
 */
#include "app/campaign/ScheduleBox.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>

namespace campaign {

ScheduleBox::ScheduleBox(QWidget* parent, WallClock clock)
    : QWidget(parent), clock_(clock ? std::move(clock) : WallClock([] { return QDateTime::currentDateTime(); })) {
  setObjectName(QStringLiteral("ScheduleBox"));
  startBox_ = new QCheckBox(QStringLiteral("定时开始"), this);
  startBox_->setObjectName(QStringLiteral("StartAtBox"));
  // The default start is one hour after the clock's time. For example, at 10:15 the editor opens
  // at 11:15.
  startEdit_ = new QDateTimeEdit(clock_().addSecs(3600), this);
  startEdit_->setObjectName(QStringLiteral("StartAtEdit"));
  startEdit_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
  startEdit_->setCalendarPopup(true);
  startEdit_->setAccessibleName(QStringLiteral("开始时间"));
  windowBox_ = new QCheckBox(QStringLiteral("发送时段"), this);
  windowBox_->setObjectName(QStringLiteral("WindowBox"));
  from_ = new QTimeEdit(QTime(9, 0), this);
  from_->setObjectName(QStringLiteral("WindowFromEdit"));
  from_->setDisplayFormat(QStringLiteral("HH:mm"));
  from_->setAccessibleName(QStringLiteral("时段开始"));
  to_ = new QTimeEdit(QTime(18, 0), this);
  to_->setObjectName(QStringLiteral("WindowToEdit"));
  to_->setDisplayFormat(QStringLiteral("HH:mm"));
  to_->setAccessibleName(QStringLiteral("时段结束"));
  workingDays_ = new QCheckBox(QStringLiteral("仅工作日（周一至周五）"), this);
  workingDays_->setObjectName(QStringLiteral("WorkingDaysBox"));
  perDay_ = new QSpinBox(this);
  perDay_->setObjectName(QStringLiteral("PerDayEdit"));
  // Zero, the minimum, shows the special text instead of a number. Schedule passes it on as perDay
  // 0.
  perDay_->setRange(0, 100000000);
  perDay_->setSpecialValueText(QStringLiteral("不限"));
  perDay_->setAccessibleName(QStringLiteral("每个账号每天最多发送"));
  countdown_ = new QLabel(this);
  countdown_->setObjectName(QStringLiteral("CountdownLabel"));

  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  auto* start = new QHBoxLayout;
  start->addWidget(startBox_);
  start->addWidget(startEdit_, 1);
  form->addRow(start);
  auto* window = new QHBoxLayout;
  window->addWidget(windowBox_);
  window->addWidget(from_);
  window->addWidget(new QLabel(QStringLiteral("至"), this));
  window->addWidget(to_);
  form->addRow(window);
  form->addRow(workingDays_);
  form->addRow(QStringLiteral("每天最多发送"), perDay_);
  form->addRow(countdown_);

  // The timer fires every 1000 ms, so the countdown shrinks even when nothing is edited.
  tick_ = new QTimer(this);
  tick_->setInterval(1000);
  connect(tick_, &QTimer::timeout, this, &ScheduleBox::UpdateCountdown);
  tick_->start();
  for (QCheckBox* box : {startBox_, windowBox_, workingDays_}) {
    connect(box, &QCheckBox::toggled, this, &ScheduleBox::UpdateCountdown);
  }
  connect(startEdit_, &QDateTimeEdit::dateTimeChanged, this, &ScheduleBox::UpdateCountdown);
  connect(from_, &QTimeEdit::timeChanged, this, &ScheduleBox::UpdateCountdown);
  connect(to_, &QTimeEdit::timeChanged, this, &ScheduleBox::UpdateCountdown);
  // Fills the label at once rather than after the first tick.
  UpdateCountdown();
}

// An unticked box leaves its SendSchedule fields at their defaults. The working-days flag and
// perDay are always copied.
SendSchedule ScheduleBox::Schedule() const {
  SendSchedule schedule;
  if (startBox_->isChecked()) schedule.startAt = startEdit_->dateTime();
  if (windowBox_->isChecked()) {
    schedule.windowFrom = from_->time();
    schedule.windowTo = to_->time();
  }
  schedule.workingDaysOnly = workingDays_->isChecked();
  schedule.perDay = perDay_->value();
  return schedule;
}

void ScheduleBox::UpdateCountdown() {
  const SendSchedule schedule = Schedule();
  const QDateTime now = clock_();
  const QDateTime next = schedule.NextOpen(now);
  // The label is cleared when there is no next moment or when sending could already begin. Only a
  // future start is shown.
  if (!next.isValid() || next <= now) {
    countdown_->clear();
    return;
  }
  // The time is shown to the minute, and CountdownText gets the remaining seconds. For example, 90
  // minutes ahead is 5400.
  countdown_->setText(QStringLiteral("将于 %1 开始发送，%2")
                          .arg(next.toString(QStringLiteral("yyyy-MM-dd HH:mm")), CountdownText(now.secsTo(next))));
}

}  // namespace campaign
