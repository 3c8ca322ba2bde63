#pragma once
#include <utility>
#include <vector>

#include "campaign/RunHistory.h"

class QChartView;
class QWidget;

namespace campaign {

// The pictures of a run: its outcomes as bars, its failure reasons as a
// pie, its sending rate over time as a line (messages a minute).
QChartView* NewOutcomeChart(const HistoryRun& run, QWidget* parent);
QChartView* NewReasonChart(const std::vector<std::pair<FailureCause, int>>& causes, QWidget* parent);
QChartView* NewRateChart(const RateSeries& rate, QWidget* parent);

}  // namespace campaign
