/*
 * Writes and reads the spreadsheet-safe CSV of failed rows. CsvField makes each cell printable,
 * prefixes a quote where a formula would start, and quotes the cell where needed; ReadCsvRecord
 * and CsvCellValue undo both. ReadFailureCsv parses FailureCsv's lines back, taking the cause from
 * its stored name, or in six-column files from the exception class or the reply.
 */
#include "campaign/ReasonsCsv.h"

#include <charconv>

#include "platform/PrintableText.h"
#include "platform/System.h"
#include "platform/qt/TextBoundary.h"

namespace campaign {

namespace {

constexpr std::size_t kOldColumns = 6;  // without the cause
constexpr std::size_t kColumns = 7;

// Spreadsheets run a cell that starts so as a formula, also after blanks,
// a tab or a CR they trim: a server's text or a name from a list must
// never be able to do that.
bool StartsAFormula(std::string_view cell) {
  // Only blanks are skipped here; a leading tab or CR is checked on the original text, before
  // PrintableText has handled its control characters.
  const std::size_t first = cell.find_first_not_of(' ');
  return first != std::string_view::npos && std::string_view("=+-@").find(cell[first]) != std::string_view::npos;
}

bool NeedsNeutralising(std::string_view original, std::string_view printable) {
  return (!original.empty() && (original.front() == '\t' || original.front() == '\r')) || StartsAFormula(printable);
}

}  // namespace

std::string CsvField(std::string_view text) {
  const std::string printable = platform::PrintableText(text);
  const std::string cell = (NeedsNeutralising(text, printable) ? "'" : "") + printable;
  // Only a comma or a quote needs quoting: =1 becomes '=1, and a,"b" becomes "a,""b""" with its
  // quotes doubled.
  if (cell.find_first_of(",\"") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

namespace {

std::string CsvHeaderLine() {
  try {
    return platform::System::AnsiCodePage().FromUtf8("地址,姓名,时间,代码,增强代码,内容,原因") + "\r\n";
  } catch (const std::exception&) {
    return "address,name,time,code,enhanced code,text,cause\r\n";
  }
}

}  // namespace

std::vector<std::string> ReadCsvRecord(std::string_view csv, std::size_t& at) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  while (at < csv.size()) {
    const char c = csv[at++];
    if (quoted) {
      // Inside quotes, a doubled quote is one quote and a single one ends the quoting, while CR
      // and LF are kept. Outside quotes, CR is dropped and LF ends the record, so a blank line
      // reads as one empty field.
      if (c != '"') {
        fields.back() += c;
      } else if (at < csv.size() && csv[at] == '"') {
        fields.back() += '"';
        ++at;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\n') {
      break;
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

std::string CsvCellValue(std::string cell) {
  // The quote is taken off only where CsvField could have put it, before a blank or a formula
  // start: '=1 gives =1, while 'abc stays as it is.
  if (cell.size() >= 2 && cell.front() == '\'' &&
      (cell[1] == ' ' || StartsAFormula(std::string_view(cell).substr(1)))) {
    cell.erase(0, 1);
  }
  return cell;
}

namespace {

int CodeOf(const std::string& cell) {
  int code = 0;
  // An empty or non-numeric cell leaves 0, which is the code FailureCsv writes as an empty cell.
  std::from_chars(cell.data(), cell.data() + cell.size(), code);
  return code;
}

// The server's text of a detail the CSV holds: the label before it goes.
std::string TextOfDetail(const FailureReason& reason, const std::string& detail) {
  const std::string label = platform::qt::FromQStringLenient(ReasonLabel(reason));
  const std::string lead = label + platform::qt::FromQStringLenient(QStringLiteral("："));
  // The detail was written as the label, then "：", then the text, so the bare label or that lead
  // is removed; the label depends on the cause and code, which must be set first.
  if (detail == label) return {};
  if (detail.compare(0, lead.size(), lead) == 0) return detail.substr(lead.size());
  return detail;
}

bool LooksLikeClassName(std::string_view cell) {
  if (cell.size() < 2 || cell.front() != 'E') return false;
  for (const char c : cell) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

std::string FailureCsv(const std::vector<FailureRecord>& failures) {
  std::string csv = CsvHeaderLine();
  for (const FailureRecord& failure : failures) {
    const FailureReason& reason = failure.reason;
    csv += CsvField(failure.address) + ',' + CsvField(failure.name) + ',' + CsvField(failure.time) + ',' +
           (reason.code > 0 ? std::to_string(reason.code) : std::string()) + ',' + CsvField(reason.enhancedCode) +
           ',' + CsvField(platform::qt::FromQStringLenient(ReasonDetail(reason))) + ',' +
           CsvField(CauseName(reason.cause)) + "\r\n";
  }
  return csv;
}

std::vector<FailureRecord> ReadFailureCsv(std::string_view csv) {
  std::vector<FailureRecord> records;
  std::size_t at = 0;
  ReadCsvRecord(csv, at);  // the header
  while (at < csv.size()) {
    std::vector<std::string> fields = ReadCsvRecord(csv, at);
    // The first record read is the header; blank lines and other short records are skipped.
    if (fields.size() < kOldColumns) continue;
    for (std::string& field : fields) field = CsvCellValue(std::move(field));
    // The file lists the address before the name, while the record holds the name first.
    FailureRecord record{fields[1], fields[0], fields[2], {}};
    FailureReason& reason = record.reason;
    reason.code = CodeOf(fields[3]);
    reason.enhancedCode = fields[4];
    const std::string& text = fields[5];
    if (fields.size() >= kColumns) {
      reason.cause = StoredCause(fields[6], reason.code, reason.enhancedCode, text);
      reason.text = TextOfDetail(reason, text);
    } else if (reason.code == 0 && LooksLikeClassName(text)) {
      reason.cause = StoredCause(text, 0, {}, {});
    } else {
      reason.cause = StoredCause("ESMTPReplyError", reason.code, reason.enhancedCode, text);
      reason.text = text;
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace campaign
