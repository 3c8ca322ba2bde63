/*
 * Lets the user view and edit RunOptions in a group of spin boxes and a check box, and loads and
 * saves those options in an ini file. Options and SetOptions convert between the widgets and the
 * struct; the retry pause is shown in seconds but held in milliseconds. Read parses each key and
 * falls back to the default for any key that is missing or unparsable, then goes through
 * SetOptions so the spin ranges clamp every value. Write saves what the boxes show, so the file
 * only gets values within range.
 */
#include "campaign/RunOptionsBox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QSpinBox>
#include <charconv>

#include "platform/IniFile.h"

namespace campaign {

namespace {

// The keys and how each maps to the options.
struct Key {
  // A pointer to an int member lets Read and Write handle the four plain integer options in one
  // loop. The retry pause needs a unit conversion and the session flag is a boolean, so both have
  // their own code.
  const char* name;
  int RunOptions::*field;
};
constexpr Key kKeys[] = {
    {"RETRIES", &RunOptions::retries},       {"PERMINUTE", &RunOptions::perMinute},
    {"PERHOUR", &RunOptions::perHour},       {"CONNECTIONS", &RunOptions::connections},
};
constexpr const char* kRetryPauseKey = "RETRYPAUSE";  // seconds
constexpr const char* kReuseKey = "REUSESESSION";

// Returns fallback unless the whole text parses as an int. For example, "12" gives 12, while
// "12x", " 12", "" and values out of int range all give fallback.
int Number(const std::string& text, int fallback) {
  int value = fallback;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

}  // namespace

// The special value text replaces the minimum, 0, on screen: no retries, and no limit per minute
// or hour. The closing SetOptions fills the boxes with the defaults.
RunOptionsBox::RunOptionsBox(QWidget* parent) : QGroupBox(QStringLiteral("发送选项"), parent) {
  setObjectName(QStringLiteral("RunOptionsBox"));
  retries_ = NewSpin("RetriesEdit", 0, 10);
  retryPause_ = NewSpin("RetryPauseEdit", 1, 3600);
  perMinute_ = NewSpin("PerMinuteEdit", 0, 100000);
  perHour_ = NewSpin("PerHourEdit", 0, 1000000);
  connections_ = NewSpin("ConnectionsEdit", 1, RunOptions::kMaxConnections);
  reuse_ = new QCheckBox(QStringLiteral("一个连接发送多封（自己的中继服务器）"), this);
  reuse_->setObjectName(QStringLiteral("ReuseSessionBox"));
  perMinute_->setSpecialValueText(QStringLiteral("不限"));
  perHour_->setSpecialValueText(QStringLiteral("不限"));
  retries_->setSpecialValueText(QStringLiteral("不重试"));

  auto* form = new QFormLayout(this);
  // Each label also becomes the field's accessible name.
  const auto add = [form](const QString& label, QWidget* field) {
    field->setAccessibleName(label);
    form->addRow(label, field);
  };
  add(QStringLiteral("临时失败重试次数"), retries_);
  add(QStringLiteral("首次重试等待（秒）"), retryPause_);
  add(QStringLiteral("每分钟最多发送"), perMinute_);
  add(QStringLiteral("每小时最多发送"), perHour_);
  add(QStringLiteral("同时连接数"), connections_);
  form->addRow(reuse_);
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
  // Seconds to milliseconds, e.g. 30 becomes 30000. SetOptions divides back with truncation, so
  // 1500 ms shows as 1 s, and anything under 1000 ms becomes 0, which the spin raises to its
  // minimum of 1.
  options.retryPauseMs = retryPause_->value() * 1000;
  options.perMinute = perMinute_->value();
  options.perHour = perHour_->value();
  options.connections = connections_->value();
  options.reuseSession = reuse_->isChecked();
  return options;
}

void RunOptionsBox::SetOptions(const RunOptions& options) {
  retries_->setValue(options.retries);
  retryPause_->setValue(options.retryPauseMs / 1000);
  perMinute_->setValue(options.perMinute);
  perHour_->setValue(options.perHour);
  connections_->setValue(options.connections);
  reuse_->setChecked(options.reuseSession);
}

void RunOptionsBox::Read(const std::string& iniPath) {
  RunOptions options;
  for (const Key& key : kKeys) {
    options.*key.field = Number(platform::IniFile::ReadString(iniPath, kSection, key.name, ""), options.*key.field);
  }
  // The fallback is the default in seconds, and the result is turned back into milliseconds, e.g.
  // RETRYPAUSE=30 gives 30000.
  options.retryPauseMs =
      Number(platform::IniFile::ReadString(iniPath, kSection, kRetryPauseKey, ""), options.retryPauseMs / 1000) * 1000;
  // Reuse is on only for exactly "1"; "true", "yes" or a missing key leave it off.
  options.reuseSession = platform::IniFile::ReadString(iniPath, kSection, kReuseKey, "0") == "1";
  // The boxes hold each value within its range.
  SetOptions(options);
}

void RunOptionsBox::Write(const std::string& iniPath) const {
  const RunOptions options = Options();
  for (const Key& key : kKeys) {
    platform::IniFile::WriteString(iniPath, kSection, key.name, std::to_string(options.*key.field));
  }
  platform::IniFile::WriteString(iniPath, kSection, kRetryPauseKey, std::to_string(options.retryPauseMs / 1000));
  platform::IniFile::WriteString(iniPath, kSection, kReuseKey, options.reuseSession ? "1" : "0");
}

}  // namespace campaign
