#include "campaign/RunTally.h"

#include <QStringList>
#include <algorithm>

#include "platform/System.h"

namespace campaign {

namespace {

constexpr int kReasonsShown = 3;

// A field as CSV wants it: quoted when it holds a separator, a quote or a
// line break, with its quotes doubled.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string CsvHeaderLine() {
  try {
    return platform::System::AnsiCodePage().FromUtf8("地址,姓名,时间,代码,增强代码,内容") + "\r\n";
  } catch (const std::exception&) {
    return "address,name,time,code,enhanced code,text\r\n";
  }
}

QString CommonestReasons(const std::vector<FailureRecord>& failures) {
  std::map<QString, int> counts;
  for (const FailureRecord& failure : failures) ++counts[ReasonLabel(failure.reason)];
  std::vector<std::pair<QString, int>> sorted(counts.begin(), counts.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  QStringList parts;
  for (std::size_t i = 0; i < sorted.size() && i < kReasonsShown; ++i) {
    parts << sorted[i].first + QStringLiteral(" ") + QString::number(sorted[i].second) + QStringLiteral(" 封");
  }
  return parts.join(QStringLiteral("；"));
}

}  // namespace

QString ResultText(const RowOutcome& outcome) {
  switch (outcome.result) {
    case RowResult::Sent:
      return QStringLiteral("已发送");
    case RowResult::Failed:
      return ReasonDetail(outcome.reason);
    case RowResult::Unknown:
      return QStringLiteral("未知：邮件已送出但服务器没有确认（") + ReasonLabel(outcome.reason) +
             QStringLiteral("），请自行决定是否重发");
    case RowResult::NotSent:
      break;
  }
  if (outcome.reason.errorClass.empty()) return QStringLiteral("未发送");
  return QStringLiteral("未发送：") + ReasonDetail(outcome.reason);
}

void RunTally::Add(int row, const std::string& name, const std::string& address, const RowOutcome& outcome,
                   std::string time) {
  rows_[row] = Entry{outcome, FailureRecord{name, address, std::move(time), outcome.reason}};
}

int RunTally::Count(RowResult result) const {
  return static_cast<int>(
      std::count_if(rows_.begin(), rows_.end(), [result](const auto& row) { return row.second.outcome.result == result; }));
}

std::vector<FailureRecord> RunTally::Failures() const {
  std::vector<FailureRecord> failures;
  for (const auto& [row, entry] : rows_) {
    if (entry.outcome.result == RowResult::Failed) failures.push_back(entry.record);
  }
  return failures;
}

QString RunTally::Summary(const RunEnd& end) const {
  const int sent = Count(RowResult::Sent);
  const int failed = Count(RowResult::Failed);
  const int unknown = Count(RowResult::Unknown);
  const int notSent = static_cast<int>(end.notSent.size());
  if (failed == 0 && unknown == 0 && notSent == 0 && !end.stopped && !end.paused) {
    return QStringLiteral("邮件发送完毕！");
  }
  QString text = end.stopped  ? QStringLiteral("已停止发送：")
                 : end.paused ? QStringLiteral("已暂停发送：")
                              : QStringLiteral("发送完毕：");
  text += QStringLiteral("成功 ") + QString::number(sent) + QStringLiteral("，失败 ") + QString::number(failed);
  if (unknown > 0) text += QStringLiteral("，未知 ") + QString::number(unknown);
  if (notSent > 0) text += QStringLiteral("，未发送 ") + QString::number(notSent);
  const std::vector<FailureRecord> failures = Failures();
  if (!failures.empty()) text += QStringLiteral("。主要原因：") + CommonestReasons(failures);
  return text;
}

std::string RunTally::FailureCsv() const { return campaign::FailureCsv(Failures()); }

std::string FailureCsv(const std::vector<FailureRecord>& failures) {
  std::string csv = CsvHeaderLine();
  for (const FailureRecord& failure : failures) {
    const FailureReason& reason = failure.reason;
    csv += CsvField(failure.address) + ',' + CsvField(failure.name) + ',' + CsvField(failure.time) + ',' +
           (reason.code > 0 ? std::to_string(reason.code) : std::string()) + ',' + CsvField(reason.enhancedCode) +
           ',' + CsvField(reason.text.empty() ? reason.errorClass : reason.text) + "\r\n";
  }
  return csv;
}

}  // namespace campaign
