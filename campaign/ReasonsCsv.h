#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "campaign/RowOutcome.h"

namespace campaign {

// A row that did not go out, with why and when.
struct FailureRecord {
  std::string name;
  std::string address;
  std::string time;  // local "yyyy-MM-dd HH:mm:ss"
  FailureReason reason;

  bool operator==(const FailureRecord&) const = default;
};

// One cell of every CSV the engine writes: without control characters, a
// formula's start neutralised by a leading quote, and quoted when it holds a
// separator or a quote, its quotes doubled.
std::string CsvField(std::string_view text);
// The fields of the CSV record that starts at `at`; `at` moves to the next.
std::vector<std::string> ReadCsvRecord(std::string_view csv, std::size_t& at);
// A cell as it was before CsvField neutralised it.
std::string CsvCellValue(std::string cell);

// The reasons CSV, the one the window exports and bulkmail-send --reasons
// writes: in the code page with CR LF, a header line, then per row the
// address, name, time, code, enhanced code, the reason as the user reads it
// (ReasonDetail: Chinese, the server's text after it) and the cause's name.
// A code page without Chinese (Russian) gets the header in English rather
// than no file at all. The file is meant for a spreadsheet: a cell that
// would start a formula (=, +, -, @, a tab or a CR first) starts with a
// quote instead, and no cell holds a control character.
std::string FailureCsv(const std::vector<FailureRecord>& failures);

// The records of a reasons CSV, also of one written before causes were
// stored (six columns; the text column held the exception's class when
// the server had said nothing). The quote that kept a formula from
// starting is taken off again.
std::vector<FailureRecord> ReadFailureCsv(std::string_view csv);

}  // namespace campaign
