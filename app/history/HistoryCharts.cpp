/*
 * Builds the three chart views of a run. They show outcome counts as bars, failure causes as a pie
 * and the sending rate as a line. Each builder creates its series, chart and axes on the heap and
 * hands the chart to ViewOf. ViewOf wraps the chart in a QChartView, which owns it, under the
 * caller's parent. Each builder returns the view for the caller to place.
 */
#include "app/history/HistoryCharts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QPieSeries>
#include <QValueAxis>
#include <algorithm>

#include "app/history/RunRowsModel.h"

namespace campaign {

namespace {

// Shared view setup. The object name lets the chart be found by name, the title doubles as the
// accessible name, and 280x220 keeps a chart readable in a crowded row.
QChartView* ViewOf(QChart* chart, const QString& title, const char* name, QWidget* parent) {
  chart->setTitle(title);
  chart->setAnimationOptions(QChart::NoAnimation);
  auto* view = new QChartView(chart, parent);
  view->setObjectName(QString::fromLatin1(name));
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(280, 220);
  view->setAccessibleName(title);
  return view;
}

}  // namespace

QChartView* NewOutcomeChart(const HistoryRun& run, QWidget* parent) {
  auto* set = new QBarSet(QStringLiteral("地址数"));
  // The bars always appear in this order: sent, failed, unknown, then skipped under the NotSent
  // name.
  const std::pair<RowResult, int> counts[] = {{RowResult::Sent, run.sent},
                                              {RowResult::Failed, run.failed},
                                              {RowResult::Unknown, run.unknown},
                                              {RowResult::NotSent, run.skipped}};
  QStringList categories;
  // Starts at 1, so a run whose counts are all zero still gets a 0..1 axis instead of an empty
  // range.
  int highest = 1;
  for (const auto& [result, count] : counts) {
    *set << count;
    categories << ResultName(result);
    highest = std::max(highest, count);
  }
  auto* series = new QBarSeries;
  series->append(set);
  series->setLabelsVisible(true);
  auto* chart = new QChart;
  chart->addSeries(series);
  auto* x = new QBarCategoryAxis;
  x->append(categories);
  chart->addAxis(x, Qt::AlignBottom);
  series->attachAxis(x);
  auto* y = new QValueAxis;
  y->setRange(0, highest);
  y->setLabelFormat(QStringLiteral("%d"));
  chart->addAxis(y, Qt::AlignLeft);
  series->attachAxis(y);
  chart->legend()->hide();
  return ViewOf(chart, QStringLiteral("发送结果"), "OutcomeChart", parent);
}

QChartView* NewReasonChart(const std::vector<std::pair<FailureCause, int>>& causes, QWidget* parent) {
  auto* series = new QPieSeries;
  for (const auto& [cause, count] : causes) {
    // Only the cause is set, which is enough to reuse ReasonLabel for the slice text "label
    // (count)".
    FailureReason reason;
    reason.cause = cause;
    series->append(QStringLiteral("%1 (%2)").arg(ReasonLabel(reason)).arg(count), count);
  }
  auto* chart = new QChart;
  chart->addSeries(series);
  chart->legend()->setAlignment(Qt::AlignRight);
  // With no causes the pie is empty, and the title says so.
  const QString title = causes.empty() ? QStringLiteral("失败原因：没有失败") : QStringLiteral("失败原因");
  return ViewOf(chart, title, "ReasonChart", parent);
}

QChartView* NewRateChart(const RateSeries& rate, QWidget* parent) {
  auto* series = new QLineSeries;
  series->setName(QStringLiteral("每分钟发送"));
  // Turns counts per bucket into counts per minute. A 10000 ms bucket gives a factor of 6, so 5
  // messages becomes 30 a minute. The bucket is clamped to at least 1 ms so the division never
  // uses zero.
  const double perMinute = 60000.0 / static_cast<double>(std::max<qint64>(rate.bucketMs, 1));
  double highest = 1;
  for (const auto& [start, count] : rate.points) {
    const double value = count * perMinute;
    series->append(static_cast<qreal>(start.toMSecsSinceEpoch()), value);
    highest = std::max(highest, value);
  }
  auto* chart = new QChart;
  chart->addSeries(series);
  auto* x = new QDateTimeAxis;
  // Buckets of an hour or longer show the date; shorter buckets show seconds.
  x->setFormat(rate.bucketMs >= 3600000 ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("HH:mm:ss"));
  if (!rate.points.empty()) {
    // The axis ends one bucket after the last start, so the last bucket's span is covered.
    x->setRange(rate.points.front().first, rate.points.back().first.addMSecs(rate.bucketMs));
  }
  chart->addAxis(x, Qt::AlignBottom);
  series->attachAxis(x);
  auto* y = new QValueAxis;
  // Adds 10% headroom. With no points, highest stays 1 and the axis runs 0..1.1.
  y->setRange(0, highest * 1.1);
  y->setTitleText(QStringLiteral("封/分钟"));
  chart->addAxis(y, Qt::AlignLeft);
  series->attachAxis(y);
  chart->legend()->hide();
  return ViewOf(chart, QStringLiteral("发送速度"), "RateChart", parent);
}

}  // namespace campaign
