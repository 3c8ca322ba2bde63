#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace recipients {

// Text with columns (CSV, TSV): records of fields, RFC 4180 quoting. The
// text is UTF-8; delimiters are ",", TAB, ";" and the full-width comma "，".
namespace delimited {

// The delimiter of a text with columns, or empty when the text is not one:
// the candidate that splits most of the first lines into the same number
// (two or more) of fields.
std::string DetectDelimiter(std::string_view utf8);

// Bounds of one record: a line past them is no list of addresses, and
// reading it into fields would cost its size again.
inline constexpr size_t kMaxFieldBytes = 64 * 1024;
inline constexpr size_t kMaxRecordBytes = 1024 * 1024;

// One record: its fields (quotes removed, "" read as one quote) and the
// number of the line it starts on (1 first). Blank lines give no record.
struct Record {
  std::vector<std::string> fields;
  size_t line = 0;
  // The record's text as it stood, for showing a line that was refused.
  std::string_view text;
  // A field or the record passed its bound: the fields are not read, and
  // the record ends at the next line break, quoted or not.
  bool tooLong = false;
};

// Calls visit(record) for every record; a visit that returns false stops.
// A record may span lines when a quoted field holds a line break. A NUL is
// a byte like any other: the import refuses the record that holds it.
void ForEachRecord(std::string_view utf8, std::string_view delimiter, const std::function<bool(const Record&)>& visit);

// The first `count` records.
std::vector<Record> FirstRecords(std::string_view utf8, std::string_view delimiter, size_t count);

}  // namespace delimited
}  // namespace recipients
