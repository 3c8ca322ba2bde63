#include "cli/ReasonsFile.h"

#include "platform/System.h"

namespace cli {

namespace {

// Quoted when it holds a separator, a quote or a line break; quotes doubled.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// The column names in the code page; a code page without Chinese (Russian)
// gets them in English rather than no file at all.
std::string HeaderLine() {
  try {
    return platform::System::AnsiCodePage().FromUtf8("地址,姓名,时间,代码,增强代码,内容") + "\r\n";
  } catch (const std::exception&) {
    return "address,name,time,code,enhanced code,text\r\n";
  }
}

}  // namespace

std::string ReasonsCsv(const std::vector<const campaign::JournalRow*>& rows) {
  std::string csv = HeaderLine();
  for (const campaign::JournalRow* row : rows) {
    const campaign::FailureReason& reason = row->reason;
    csv += CsvField(row->row.address) + ',' + CsvField(row->row.name) + ',' + CsvField(row->time) + ',' +
           (reason.code > 0 ? std::to_string(reason.code) : std::string()) + ',' + CsvField(reason.enhancedCode) +
           ',' + CsvField(reason.text.empty() ? reason.errorClass : reason.text) + "\r\n";
  }
  return csv;
}

}  // namespace cli
