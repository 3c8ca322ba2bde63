#include "recipients/DelimitedText.h"

#include <map>

namespace recipients::delimited {

namespace {

constexpr size_t kSampleRecords = 50;
constexpr std::string_view kCandidates[] = {",", "\t", ";", "\xEF\xBC\x8C"};

bool IsBlankLine(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 32) return false;
  }
  return true;
}

// Reads one record starting at `pos`; returns the position after its line
// break. Fields go into `fields`, reusing their storage.
size_t ReadRecord(std::string_view text, size_t pos, std::string_view delimiter, std::vector<std::string>& fields,
                  size_t& lineBreaks, bool& tooLong) {
  const size_t start = pos;
  // Past a bound: nothing more is kept, the record ends at the next line
  // break.
  const auto giveUp = [&] {
    tooLong = true;
    std::vector<std::string>().swap(fields);
    const size_t lineBreak = text.find_first_of("\r\n", pos);
    if (lineBreak == std::string_view::npos) return text.size();
    size_t next = lineBreak + 1;
    if (text[lineBreak] == '\r' && next < text.size() && text[next] == '\n') ++next;
    ++lineBreaks;
    return next;
  };
  const auto tooMuch = [&](const std::string& field) {
    return field.size() >= kMaxFieldBytes || pos - start >= kMaxRecordBytes;
  };
  tooLong = false;
  size_t count = 0;
  auto field = [&]() -> std::string& {
    if (fields.size() <= count) fields.emplace_back();
    std::string& f = fields[count++];
    f.clear();
    return f;
  };
  std::string* current = &field();
  bool atFieldStart = true;
  while (pos < text.size()) {
    if (pos - start >= kMaxRecordBytes) return giveUp();
    const char c = text[pos];
    if (atFieldStart && c == '"') {
      // A quoted field: up to the quote that is not doubled.
      ++pos;
      while (pos < text.size()) {
        if (text[pos] == '"') {
          if (pos + 1 < text.size() && text[pos + 1] == '"') {
            *current += '"';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        if (tooMuch(*current)) return giveUp();
        if (text[pos] == '\n' || (text[pos] == '\r' && (pos + 1 >= text.size() || text[pos + 1] != '\n'))) ++lineBreaks;
        *current += text[pos++];
      }
      atFieldStart = false;
      continue;
    }
    if (c == '\r' || c == '\n') {
      ++pos;
      if (c == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
      ++lineBreaks;
      break;
    }
    if (text.compare(pos, delimiter.size(), delimiter) == 0) {
      pos += delimiter.size();
      current = &field();
      atFieldStart = true;
      continue;
    }
    // Blanks before an opening quote do not make the field unquoted.
    if (!(atFieldStart && (c == ' ' || c == '\t') && delimiter != "\t")) atFieldStart = false;
    if (atFieldStart) {
      ++pos;
      continue;
    }
    if (tooMuch(*current)) return giveUp();
    *current += c;
    ++pos;
  }
  fields.resize(count);
  return pos;
}

}  // namespace

void ForEachRecord(std::string_view utf8, std::string_view delimiter, const std::function<bool(const Record&)>& visit) {
  // A NUL does not end the text: the import refuses its record alone.
  const std::string_view text = utf8;
  Record record;
  size_t pos = 0;
  size_t line = 1;
  while (pos < text.size()) {
    const size_t start = pos;
    size_t breaks = 0;
    pos = ReadRecord(text, pos, delimiter, record.fields, breaks, record.tooLong);
    record.line = line;
    size_t end = pos;
    while (end > start && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
    record.text = text.substr(start, end - start);
    line += breaks;
    if (IsBlankLine(record.text)) continue;
    if (!visit(record)) return;
  }
}

std::vector<Record> FirstRecords(std::string_view utf8, std::string_view delimiter, size_t count) {
  std::vector<Record> records;
  if (count == 0) return records;
  ForEachRecord(utf8, delimiter, [&](const Record& record) {
    records.push_back(record);
    if (record.tooLong) records.back().fields.clear();
    return records.size() < count;
  });
  return records;
}

std::string DetectDelimiter(std::string_view utf8) {
  std::string best;
  size_t bestAgreeing = 0;
  for (std::string_view candidate : kCandidates) {
    if (utf8.find(candidate) == std::string_view::npos) continue;
    const std::vector<Record> sample = FirstRecords(utf8, candidate, kSampleRecords);
    std::map<size_t, size_t> linesByFieldCount;
    size_t sampled = 0;
    // A line too long to read says nothing of the columns.
    for (const Record& record : sample) {
      if (record.tooLong) continue;
      ++linesByFieldCount[record.fields.size()];
      ++sampled;
    }
    size_t agreeing = 0;
    for (const auto& [fields, lines] : linesByFieldCount) {
      if (fields >= 2 && lines > agreeing) agreeing = lines;
    }
    // Most lines must agree: a stray comma in a plain address file is not a column.
    if (agreeing * 5 < sampled * 4) continue;
    if (agreeing > bestAgreeing) {
      bestAgreeing = agreeing;
      best = candidate;
    }
  }
  return best;
}

}  // namespace recipients::delimited
