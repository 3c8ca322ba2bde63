/*
 * Turns a file's bytes into recipient rows in two steps. Plan decodes the text to UTF-8 and
 * decides whether it holds address lines or a delimited table; for a table it also fills a preview
 * and a column guess. RunText then passes every line or record to a RowOffer, and Finish(list)
 * yields the summary. Workbook rows arrive already split into sparse TableRow cells and go through
 * RunTable in the same way. Each public entry wraps its step so that running out of memory
 * surfaces as OutOfMemoryReading naming the file.
 */
#include "recipients/FileImport.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "platform/AsciiText.h"
#include "platform/System.h"
#include "platform/TextDecoding.h"
#include "recipients/AddressFiles.h"
#include "recipients/DelimitedText.h"
#include "recipients/RecipientList.h"
#include "recipients/RowOffer.h"

namespace recipients {

namespace {

// Marks a saved list's line as name<|>address. One occurrence anywhere in a text makes Plan treat
// the whole text as address lines and skip delimiter detection.
constexpr std::string_view kSeparator = "<|>";
// The reason given for a line or record past kMaxRecordBytes or kMaxFieldBytes, on both the
// address-line path and the table path.
constexpr const char* kTooLong = "这一行太长（超过 1 MB，或其中一项超过 64 KB），未导入";
// How much of a refused line the summary keeps: enough to find it in the
// file, and a line of a gigabyte costs no more.
constexpr size_t kShownBytes = 1024;

// The start of a line, cut where a character begins.
std::string_view Shown(std::string_view line) {
  if (line.size() <= kShownBytes) return line;
  // Starting at byte kShownBytes, this steps back over UTF-8 continuation bytes so the cut falls
  // before a character's lead byte. If a three-byte character starts at byte 1023, the byte at
  // 1024 is a continuation and 1023 bytes are kept.
  size_t end = kShownBytes;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  return line.substr(0, end);
}

std::string Decimal(size_t number) {
  // 24 bytes hold the 20 digits of the largest 64-bit value; to_chars writes no terminator, so the
  // string is built from the range it returns.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  return std::string(digits, result.ptr);
}

// Rows an import can give at most: one per line, and each needs an "@".
size_t RowsAtMost(std::string_view text) {
  // Counts line feeds and "@" signs, and the smaller count sizes the RowOffer. For "a@x\nb@y\n"
  // lines is 3 and ats is 2, giving 2; a text with no "@" gives 0, and a file broken only by CR
  // counts as one line.
  size_t lines = 1;
  size_t ats = 0;
  for (char c : text) {
    lines += c == '\n';
    ats += c == '@';
  }
  return std::min(lines, ats);
}

// The plain form: addresses named by their line's number (several on a
// line become several rows), or an address line of a saved list. A line
// with a NUL is refused, and the lines after it are read.
void OfferAddressLines(std::string_view text, RowOffer& offer) {
  // number counts every line, blank or refused, and each CR, LF or CR LF ends one line.
  size_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    const std::string_view line = text.substr(start, end - start);
    ++number;
    // A line past the record bound is refused without being searched or trimmed, and reading
    // resumes after its line break.
    if (line.size() > delimited::kMaxRecordBytes) {
      offer.Refuse(number, Shown(line), kTooLong);
      if (end >= text.size()) break;
      start = end + 1;
      if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
      continue;
    }
    const size_t separator = line.find(kSeparator);
    const std::string_view trimmed = platform::ascii::Trim(line);
    // RowOffer refuses a line with a NUL; one without an address says so
    // here.
    if (separator != std::string_view::npos) {
      offer.Offer(number, Shown(line), line.substr(0, separator), line.substr(separator + kSeparator.size()));
    } else if (trimmed.find('@') != std::string_view::npos) {
      offer.Offer(number, Shown(line), Decimal(number), trimmed);
    } else if (!trimmed.empty()) {
      // Any other non-blank line is refused, naming the NUL when the line holds one and the
      // missing "@" otherwise.
      offer.Refuse(number, Shown(line),
                   line.find('\0') != std::string_view::npos ? "含有 NUL 字符" : "没有邮件地址（缺少“@”）");
    }
    if (end >= text.size()) break;
    start = end + 1;
    // A CR directly followed by an LF is one line break, so CR LF files are not counted as twice
    // as many lines.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

std::string_view Field(const std::vector<std::string>& fields, int column) {
  // A negative column, or one past the record's end, reads as empty; a field that exists is
  // returned trimmed.
  if (column < 0 || static_cast<size_t>(column) >= fields.size()) return {};
  return platform::ascii::Trim(fields[static_cast<size_t>(column)]);
}

void OfferFields(const std::vector<std::string>& fields, size_t line, std::string_view text, const ColumnMapping& mapping,
                 std::vector<std::string>& values, RowOffer& offer) {
  // The address column decides first: a record without an address is refused before the other
  // columns are gathered into the reused values buffer.
  const std::string_view address = Field(fields, mapping.emailColumn);
  if (address.empty()) {
    offer.Refuse(line, text, "邮件地址为空");
    return;
  }
  OtherValues(fields, mapping, values);
  offer.Offer(line, text, Field(fields, mapping.nameColumn), address, values);
}

// A refused row as the user sees it: its fields joined by commas, the
// gaps included, but never longer than a line one can read.
std::string JoinedFields(const TableRow& row) {
  std::string text;
  // Cells at columns 0 and 3 holding "a" and "d" give "a,,,d". Both loops stop once the text
  // passes kShownBytes, so a lone cell far to the right costs about kShownBytes commas rather than
  // one per column. The result is then cut where a character starts.
  size_t commas = 0;  // field n follows n commas
  for (const TableCell& cell : row.cells) {
    for (; commas < cell.column && text.size() <= kShownBytes; ++commas) text += ',';
    if (text.size() > kShownBytes) break;
    text += cell.text;
  }
  if (text.size() > kShownBytes) text.resize(Shown(text).size());
  return text;
}

ImportSummary WithRepairedLines(ImportSummary summary, const TextImportPlan& plan) {
  // Only decoded text has repaired lines; RunTable's summary never passes through here.
  summary.repairedLines = plan.repairedLines;
  return summary;
}

// Addresses separated by commas or semicolons (a paste from a mail program)
// look like a table whose every field is an address: they are address
// lines, each address a row. A table has a name column, or a header.
bool OnlyAddresses(const std::vector<std::vector<std::string>>& records) {
  // Blank fields are ignored, and one non-blank field without "@" in any previewed record makes
  // the text a table. An empty preview, or one made of too-long records whose fields were cleared,
  // counts as addresses only.
  for (const std::vector<std::string>& fields : records) {
    for (const std::string& field : fields) {
      if (!platform::ascii::Trim(field).empty() && field.find('@') == std::string::npos) return false;
    }
  }
  return true;
}

bool HoldsAddressLine(std::string_view text) { return text.find(kSeparator) != std::string_view::npos; }

}  // namespace

std::string_view TableRow::Field(int column) const {
  // This is a binary search on column, so it is correct only while cells stay sorted and unique,
  // as Set keeps them.
  if (column < 0) return {};
  const auto at = std::lower_bound(cells.begin(), cells.end(), static_cast<size_t>(column),
                                   [](const TableCell& cell, size_t c) { return cell.column < c; });
  return at != cells.end() && at->column == static_cast<size_t>(column) ? std::string_view(at->text) : std::string_view();
}

std::vector<std::string> TableRow::Fields() const {
  std::vector<std::string> fields;
  if (cells.empty()) return fields;
  // The size is the last cell's column plus one, so a row whose last cell lies far to the right
  // costs one string per column.
  fields.resize(cells.back().column + 1);
  for (const TableCell& cell : cells) fields[cell.column] = cell.text;
  return fields;
}

void TableRow::Set(size_t column, std::string text) {
  // A column past the last cell is appended without a search; otherwise the cell is replaced in
  // place or inserted where the column order holds.
  if (cells.empty() || cells.back().column < column) {
    cells.push_back({column, std::move(text)});
    return;
  }
  const auto at = std::lower_bound(cells.begin(), cells.end(), column,
                                   [](const TableCell& cell, size_t c) { return cell.column < c; });
  if (at != cells.end() && at->column == column) {
    at->text = std::move(text);
  } else {
    cells.insert(at, {column, std::move(text)});
  }
}

namespace {

TextImportPlan Plan(std::string bytes) {
  TextImportPlan plan;
  const platform::CodePage& codePage = platform::System::AnsiCodePage();
  // Bytes that are already valid UTF-8 become the text in place, minus a leading byte order mark.
  // Anything else goes through DecodeText, which also reports the encoding it used and the lines
  // it repaired.
  plan.encoding = platform::DetectEncoding(bytes, codePage);
  if (plan.encoding == "UTF-8" && platform::IsValidUtf8(bytes)) {
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    plan.text = std::move(bytes);
  } else {
    platform::DecodedText decoded = platform::DecodeText(bytes, codePage);
    // The raw bytes are released here, so they and the decoded text are not both held during
    // detection and preview.
    std::string().swap(bytes);
    plan.text = std::move(decoded.utf8);
    plan.encoding = std::move(decoded.encoding);
    plan.repairedLines = decoded.repairedLines;
  }
  if (HoldsAddressLine(plan.text)) return plan;
  plan.delimiter = delimited::DetectDelimiter(plan.text);
  // When no delimiter is found, the plan stays as address lines with no preview and no guess.
  if (!plan.IsTable()) return plan;
  // The preview holds up to kPreviewRows records; a too-long record appears in it with no fields.
  for (const delimited::Record& record : delimited::FirstRecords(plan.text, plan.delimiter, kPreviewRows)) {
    plan.preview.push_back(record.fields);
  }
  // A paste of addresses separated by commas or semicolons is detected as a table; clearing the
  // delimiter and preview sends it back to the address-line path.
  if (OnlyAddresses(plan.preview)) {
    plan.delimiter.clear();
    plan.preview.clear();
    return plan;
  }
  plan.guess = GuessColumns(plan.preview);
  return plan;
}

ImportSummary RunText(const TextImportPlan& plan, const ColumnMapping& mapping, TRecipientList& list) {
  // The offer is sized from the whole text before either path runs; on the address-line path the
  // mapping is not used.
  RowOffer offer(RowsAtMost(plan.text));
  if (!plan.IsTable()) {
    OfferAddressLines(plan.text, offer);
    return WithRepairedLines(offer.Finish(list), plan);
  }
  bool first = true;
  std::vector<std::string> header;
  std::vector<std::string> values;
  size_t width = 0;
  delimited::ForEachRecord(plan.text, plan.delimiter, [&](const delimited::Record& record) {
    // width is the widest readable record, the header included, so the field names cover every
    // column any record used.
    if (!record.tooLong) width = std::max(width, record.fields.size());
    // With a header row, the first record is taken as names even when it is too long (its fields
    // are then empty), and it is never offered or refused.
    if (first && mapping.headerRow) {
      first = false;
      header = record.fields;
      return true;
    }
    first = false;
    if (record.tooLong) {
      offer.Refuse(record.line, Shown(record.text), kTooLong);
      return true;
    }
    OfferFields(record.fields, record.line, Shown(record.text), mapping, values, offer);
    return true;
  });
  // Field names are set only after every record has been read, once width is known.
  offer.SetFieldNames(OtherFieldNames(header, width, mapping));
  return WithRepairedLines(offer.Finish(list), plan);
}

ImportSummary RunTable(const std::vector<TableRow>& rows, const ColumnMapping& mapping, TRecipientList& list) {
  RowOffer offer(rows.size());
  size_t width = 0;
  for (const TableRow& row : rows) {
    // Cells are kept in column order, so the last cell gives the row's width.
    if (!row.cells.empty()) width = std::max(width, row.cells.back().column + 1);
  }
  std::vector<std::string> values;
  // The header is skipped as the first row by index, whatever its line number.
  for (size_t i = mapping.headerRow ? 1 : 0; i < rows.size(); ++i) {
    const TableRow& row = rows[i];
    bool blank = true;
    // A row with no cells, or only blank ones, is skipped without a refusal.
    for (const TableCell& cell : row.cells) blank = blank && platform::ascii::Trim(cell.text).empty();
    if (blank) continue;
    const std::string_view address = platform::ascii::Trim(row.Field(mapping.emailColumn));
    if (address.empty()) {
      offer.Refuse(row.line, JoinedFields(row), "邮件地址为空");
      continue;
    }
    // Only the cells the row holds: a sheet's rows are sparse.
    values.clear();
    // values is indexed by OtherIndex and resized to reach each index, so columns that are skipped
    // leave empty strings between. A cell with a negative index or empty trimmed text adds
    // nothing.
    for (const TableCell& cell : row.cells) {
      const int index = OtherIndex(cell.column, mapping);
      if (index < 0) continue;
      const std::string_view text = TrimmedField(cell.text);
      if (text.empty()) continue;
      if (values.size() <= static_cast<size_t>(index)) values.resize(static_cast<size_t>(index) + 1);
      values[static_cast<size_t>(index)] = text;
    }
    offer.Offer(row.line, JoinedFields(row), platform::ascii::Trim(row.Field(mapping.nameColumn)), address, values);
  }
  // Header names come from the first row's dense fields, or there are none when no header row is
  // mapped.
  offer.SetFieldNames(
      OtherFieldNames(mapping.headerRow && !rows.empty() ? rows.front().Fields() : std::vector<std::string>(), width,
                      mapping));
  // No repaired-lines count is added, because cells arrive as UTF-8.
  return offer.Finish(list);
}

}  // namespace

TextImportPlan PlanTextImport(std::string bytes, std::string_view path) {
  // A bad_alloc anywhere in decoding, detection or preview becomes OutOfMemoryReading with the
  // given path. The path is stored in the plan only once the plan exists.
  try {
    TextImportPlan plan = Plan(std::move(bytes));
    plan.path = path;
    return plan;
  } catch (const std::bad_alloc&) {
    throw platform::OutOfMemoryReading(path);
  }
}

ImportSummary RunTextImport(const TextImportPlan& plan, const ColumnMapping& mapping, TRecipientList& list) {
  try {
    // The path recorded by PlanTextImport names the file here.
    return RunText(plan, mapping, list);
  } catch (const std::bad_alloc&) {
    throw platform::OutOfMemoryReading(plan.path);
  }
}

ImportSummary RunTableImport(const std::vector<TableRow>& rows, const ColumnMapping& mapping, TRecipientList& list,
                             std::string_view path) {
  try {
    return RunTable(rows, mapping, list);
  } catch (const std::bad_alloc&) {
    throw platform::OutOfMemoryReading(path);
  }
}

ImportSummary ImportAddressText(TRecipientList& list, std::string bytes) {
  // This is called without a path, and the guessed mapping is used as it stands.
  const TextImportPlan plan = PlanTextImport(std::move(bytes));
  return RunTextImport(plan, plan.guess.mapping, list);
}

}  // namespace recipients
