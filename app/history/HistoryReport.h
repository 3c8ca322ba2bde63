#pragma once
#include <QImage>
#include <QString>
#include <utility>
#include <vector>

#include "campaign/RunHistory.h"

namespace campaign {

// What a report of one run shows: the run, its failure reasons, the rows
// that failed and the pictures of the tab.
struct RunReport {
  HistoryRun run;
  std::vector<std::pair<FailureCause, int>> causes;
  std::vector<RunRow> failed;  // at most kMaxFailedRows, in list order
  int failedTotal = 0;
  std::vector<QImage> pictures;

  static constexpr int kMaxFailedRows = 1000;
};

RunReport ReportOf(RunHistory& history, std::int64_t run, std::vector<QImage> pictures);

// The report as an HTML page; the pictures are named by `pictureSources`
// (data URIs for a file of its own, resource names for a document).
QString ReportHtml(const RunReport& report, const std::vector<QString>& pictureSources);
// Both throw platform::FileError with a Chinese text when the file cannot be written.
void WriteHtmlReport(const QString& path, const RunReport& report);
void WritePdfReport(const QString& path, const RunReport& report);

// "1 小时 02 分 03 秒".
QString DurationText(qint64 ms);
// "无", "STARTTLS", "SSL/TLS".
QString SecurityName(smtp::TUseTLS security);

}  // namespace campaign
