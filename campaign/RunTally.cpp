/*
 * Keeps the latest outcome of each row, keyed by row number, and builds from it the counts, the
 * list of failures, the end-of-run summary and the failure CSV. ResultText gives a single row's
 * status text. Rows with the suppressed cause have a failed result but are counted as skipped. The
 * summary therefore takes them out of the failure count and the commonest reasons, while Failures
 * and the CSV keep them.
 */
#include "campaign/RunTally.h"

#include <QStringList>
#include <algorithm>

namespace campaign {

namespace {

constexpr int kReasonsShown = 3;

// Counts failures by label and sorts by count, highest first; the stable sort keeps the map's
// label order among ties. Only the first three are kept. For example, A:2, B:5, C:2, D:1 gives "B
// 5；A 2；C 2".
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
      // A suppressed address needs only its label, not the detail.
      if (outcome.reason.cause == FailureCause::Suppressed) return ReasonLabel(outcome.reason);
      return ReasonDetail(outcome.reason);
    case RowResult::Unknown: {
      // The label says "sent, not confirmed" already; what is left to say
      // is why no answer came.
      const FailureReason& reason = outcome.reason;
      // For UnknownAfterData, the label and the one character after it are cut from the front of
      // the detail, e.g. detail "X：Y" with label "X" leaves "Y". No cause leaves nothing to add.
      QString why = reason.cause == FailureCause::UnknownAfterData ? ReasonDetail(reason).mid(ReasonLabel(reason).size() + 1)
                    : reason.cause == FailureCause::None          ? QString()
                                                                   : ReasonDetail(reason);
      if (!why.isEmpty()) why = QStringLiteral("（") + why + QStringLiteral("）");
      return QStringLiteral("未知：邮件已送出但服务器没有确认") + why + QStringLiteral("，请自行决定是否重发");
    }
    case RowResult::NotSent:
      break;
  }
  // NotSent ends here, and so does any result the switch does not return for.
  if (outcome.reason.cause == FailureCause::None) return QStringLiteral("未发送");
  return QStringLiteral("未发送：") + ReasonDetail(outcome.reason);
}

void RunTally::Add(int row, const std::string& name, const std::string& address, const RowOutcome& outcome,
                   std::string time) {
  // Assigning by row replaces an earlier entry, so a row that is retried counts once, with its
  // last outcome.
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

int RunTally::Skipped() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const auto& row) {
    return row.second.outcome.reason.cause == FailureCause::Suppressed;
  }));
}

QString RunTally::Summary(const RunEnd& end) const {
  const int sent = Count(RowResult::Sent);
  const int skipped = Skipped();
  // Suppressed rows are counted as Failed results, so skipped is subtracted to leave only real
  // failures.
  const int failed = Count(RowResult::Failed) - skipped;
  const int unknown = Count(RowResult::Unknown);
  // Rows never sent come from the run's end, not from the tally.
  const int notSent = static_cast<int>(end.notSent.size());
  // A user who sees only "done" cannot tell 3 from 3000, nor whether any
  // row was left out.
  QString text = failed == 0 && unknown == 0 && notSent == 0 && !end.stopped && !end.paused
                     ? QStringLiteral("邮件发送完毕！")
                 : end.stopped ? QStringLiteral("已停止发送：")
                 : end.paused  ? QStringLiteral("已暂停发送：")
                               : QStringLiteral("发送完毕：");
  text += QStringLiteral("成功 %1，失败 %2，未知 %3").arg(sent).arg(failed).arg(unknown);
  if (notSent > 0) text += QStringLiteral("，未发送 %1").arg(notSent);
  // The skipped count is always shown, even when it is 0.
  text += QStringLiteral("，跳过 %1 个退订或退信地址").arg(skipped);
  std::vector<FailureRecord> failures = Failures();
  std::erase_if(failures, [](const FailureRecord& f) { return f.reason.cause == FailureCause::Suppressed; });
  if (!failures.empty()) text += QStringLiteral("。主要原因：") + CommonestReasons(failures);
  return text;
}

// Uses the unfiltered Failures, so suppressed addresses appear in the CSV too.
std::string RunTally::FailureCsv() const { return campaign::FailureCsv(Failures()); }

}  // namespace campaign
