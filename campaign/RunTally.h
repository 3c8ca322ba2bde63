#pragma once
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "campaign/CampaignRun.h"
#include "campaign/ReasonsCsv.h"
#include "campaign/RowOutcome.h"

namespace campaign {

// The outcomes of a campaign so far, one per row (a row sent again after a
// failure counts only as sent), and what the window says about them.
class RunTally {
 public:
  void Clear() { rows_.clear(); }
  void Add(int row, const std::string& name, const std::string& address, const RowOutcome& outcome,
           std::string time);

  int Count(RowResult result) const;
  // The rows not sent because they are on the list of addresses that get
  // no more mail (counted among the failed, which the reasons CSV lists).
  int Skipped() const;
  // The failed rows in list order.
  std::vector<FailureRecord> Failures() const;

  // The status text at the end, always with the counts of sent, failed,
  // unknown and skipped rows: "邮件发送完毕！" before them when every row
  // went out, otherwise how the run ended and, after them, the commonest
  // reasons.
  QString Summary(const RunEnd& end) const;
  // The failures as the reasons CSV (campaign::FailureCsv).
  std::string FailureCsv() const;

 private:
  struct Entry {
    RowOutcome outcome;
    FailureRecord record;
  };
  std::map<int, Entry> rows_;
};

// What the result column says of an outcome.
QString ResultText(const RowOutcome& outcome);

}  // namespace campaign
