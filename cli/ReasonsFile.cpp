/*
 * Copies each failed journal row's name, address, time and reason into a failure record, then has
 * the campaign's CSV writer format them.
 */
#include "cli/ReasonsFile.h"

#include "campaign/RunTally.h"

namespace cli {

std::string ReasonsCsv(const std::vector<const campaign::JournalRow*>& rows) {
  std::vector<campaign::FailureRecord> failures;
  failures.reserve(rows.size());
  for (const campaign::JournalRow* row : rows) {
    failures.push_back({row->row.name, row->row.address, row->time, row->reason});
  }
  return campaign::FailureCsv(failures);
}

}  // namespace cli
