/*
 * A group box of spin boxes and a checkbox for the run options. Options reads them into a
 * RunOptions, SetOptions puts one back, and Write stores them through WriteRunOptions. The
 * constructor ends with SetOptions(RunOptions()), so the boxes start at the defaults. The schedule
 * box sits in the same form but is not part of Options.
 */
#include "app/campaign/RunOptionsBox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QSpinBox>

#include "app/campaign/ScheduleBox.h"
#include "campaign/SetupFile.h"

namespace campaign {

RunOptionsBox::RunOptionsBox(QWidget* parent) : QGroupBox(QStringLiteral("发送选项"), parent) {
  setObjectName(QStringLiteral("RunOptionsBox"));
  // The ranges bound what Options can return: for example, at most 10 retries and at least one
  // connection.
  retries_ = NewSpin("RetriesEdit", 0, 10);
  retryPause_ = NewSpin("RetryPauseEdit", 1, 3600);
  perMinute_ = NewSpin("PerMinuteEdit", 0, 100000);
  perHour_ = NewSpin("PerHourEdit", 0, 1000000);
  connections_ = NewSpin("ConnectionsEdit", 1, RunOptions::kMaxConnections);
  reuse_ = new QCheckBox(QStringLiteral("一个连接发送多封（自己的中继服务器）"), this);
  reuse_->setObjectName(QStringLiteral("ReuseSessionBox"));
  // Each special text shows at the box's minimum, so 0 is shown as 不限 or 不重试 rather than as a
  // number.
  perMinute_->setSpecialValueText(QStringLiteral("不限"));
  perHour_->setSpecialValueText(QStringLiteral("不限"));
  retries_->setSpecialValueText(QStringLiteral("不重试"));

  auto* form = new QFormLayout(this);
  const auto add = [form](const QString& label, QWidget* field) {
    field->setAccessibleName(label);
    form->addRow(label, field);
  };
  add(QStringLiteral("临时失败重试次数"), retries_);
  add(QStringLiteral("首次重试等待（秒）"), retryPause_);
  add(QStringLiteral("每分钟最多发送"), perMinute_);
  add(QStringLiteral("每小时最多发送"), perHour_);
  add(QStringLiteral("同时连接数"), connections_);
  // Added without a label, so the checkbox spans both columns with its own text.
  form->addRow(reuse_);
  schedule_ = new ScheduleBox(this);
  form->addRow(QStringLiteral("定时发送"), schedule_);
  // setValue clamps into each box's range, so out-of-range stored values come back bounded.
  SetOptions(RunOptions());
}

QSpinBox* RunOptionsBox::NewSpin(const char* name, int minimum, int maximum) {
  auto* spin = new QSpinBox(this);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setRange(minimum, maximum);
  return spin;
}

RunOptions RunOptionsBox::Options() const {
  RunOptions options;
  options.retries = retries_->value();
  // The box holds seconds, and 30 becomes 30000 ms.
  options.retryPauseMs = retryPause_->value() * 1000;
  options.perMinute = perMinute_->value();
  options.perHour = perHour_->value();
  options.connections = connections_->value();
  options.reuseSession = reuse_->isChecked();
  return options;
}

void RunOptionsBox::SetOptions(const RunOptions& options) {
  retries_->setValue(options.retries);
  // Integer division drops part seconds: 2500 ms shows as 2, and anything under 1000 ms gives 0,
  // which the box raises to its minimum of 1 second.
  retryPause_->setValue(options.retryPauseMs / 1000);
  perMinute_->setValue(options.perMinute);
  perHour_->setValue(options.perHour);
  connections_->setValue(options.connections);
  reuse_->setChecked(options.reuseSession);
}

void RunOptionsBox::Write(const std::string& iniPath) const { WriteRunOptions(iniPath, Options()); }

}  // namespace campaign
