/*
 * Turns a Progress into the one-line status text. It computes the rate from the finished rows and
 * the elapsed time, and takes the remaining time from the campaign's estimate.
 */
#include "cli/ProgressLine.h"

#include "campaign/ProgressTimes.h"

namespace cli {

namespace {

QString ClockText(std::chrono::milliseconds time) { return QString::fromStdString(campaign::FormatClockTime(time)); }

double PerMinute(const Progress& progress) {
  const auto ms = progress.elapsed.count();
  // Zero elapsed time gives a rate of 0 instead of dividing by zero. Example: 12 rows in 24000 ms
  // gives 12 × 60000 / 24000 = 30.0 per minute.
  return ms > 0 ? progress.done * 60000.0 / static_cast<double>(ms) : 0.0;
}

}  // namespace

QString ProgressText(const Progress& progress) {
  const std::optional<std::chrono::milliseconds> remaining =
      campaign::EstimateRemaining(progress.elapsed, progress.done, progress.total);
  return QStringLiteral("%1/%2 成功 %3 失败 %4 | %5 封/分 | 已用 %6 | 剩余 %7")
      .arg(progress.done)
      .arg(progress.total)
      .arg(progress.sent)
      .arg(progress.failed)
      .arg(PerMinute(progress), 0, 'f', 1)
      .arg(ClockText(progress.elapsed), remaining ? ClockText(*remaining) : QStringLiteral("--:--:--"));
}

}  // namespace cli
