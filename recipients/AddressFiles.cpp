/*
 * Writes a recipient list out as address lines (name "<|>" address, CR LF) or as a UTF-8 CSV
 * table, and reads log lines back into a list. The text builders produce the whole file in one
 * string. The writers hand platform::WriteFileReplacing a callback that refills a piece of about a
 * mebibyte on each call, keeping its position in a captured counter. WriteListFile switches to the
 * table form when the list has other fields.
 */
#include "recipients/AddressFiles.h"

#include "platform/System.h"
#include "recipients/RecipientList.h"

namespace recipients {

namespace {

constexpr std::string_view kSeparator = "<|>";
constexpr std::string_view kLineEnd = "\r\n";

// Name and address of an address line, split at its first separator; false
// when the line holds none.
bool SplitAddressLine(std::string_view line, TRecipientItem& item) {
  // Only the first separator splits, so everything after it, even a further "<|>", becomes the
  // address.
  const size_t at = line.find(kSeparator);
  if (at == std::string_view::npos) return false;
  item.name.assign(line.substr(0, at));
  item.address.assign(line.substr(at + kSeparator.size()));
  return true;
}

// A piece stops growing once it reaches this size, so it may exceed it by up to one row.
constexpr size_t kWritePiece = size_t(1) << 20;

void AppendAddressLine(std::string& out, const TRecipientList& list, int row) {
  out += list.Name(row);
  out += kSeparator;
  out += list.Address(row);
  out += kLineEnd;
}

// A CSV field, quoted when it holds what would end it or be trimmed away.
void AppendCsvField(std::string& out, std::string_view field) {
  // A field is quoted if it holds a comma, quote or line break, or begins or ends with a byte at
  // or below space that a reader could trim. For example, ` a` becomes `" a"`, and `say "hi"`
  // becomes `"say ""hi"""`.
  const bool quoted = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                      (!field.empty() && (static_cast<unsigned char>(field.front()) <= ' ' ||
                                          static_cast<unsigned char>(field.back()) <= ' '));
  if (!quoted) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendTableHeader(std::string& out, const TRecipientList& list) {
  // This is the UTF-8 byte order mark followed by the two fixed column names. The field names are
  // written as they are stored.
  out += "\xEF\xBB\xBF姓名,邮件地址";
  for (const std::string& name : list.FieldNames()) {
    out += ',';
    AppendCsvField(out, name);
  }
  out += kLineEnd;
}

void AppendTableRow(std::string& out, const TRecipientList& list, int row) {
  // Name and address are held as code page bytes and converted leniently to UTF-8. The other
  // values and field names are written as they are stored.
  const platform::CodePage& codePage = platform::System::AnsiCodePage();
  AppendCsvField(out, codePage.ToUtf8Lenient(list.Name(row)));
  out += ',';
  AppendCsvField(out, codePage.ToUtf8Lenient(list.Address(row)));
  const std::vector<std::string> values = list.Values(row);
  // This loops over the field names, not the row's values, so every record has the same number of
  // commas. A row with fewer values gets empty fields at the end.
  for (size_t i = 0; i < list.FieldNames().size(); ++i) {
    out += ',';
    if (i < values.size()) AppendCsvField(out, values[i]);
  }
  out += kLineEnd;
}

}  // namespace

std::string ListFileText(const TRecipientList& list) {
  // The exact length is summed first, so the text is allocated once.
  size_t size = 0;
  for (int i = 0; i < list.Count(); ++i) {
    size += list.Name(i).size() + kSeparator.size() + list.Address(i).size() + kLineEnd.size();
  }
  std::string text;
  text.reserve(size);
  for (int i = 0; i < list.Count(); ++i) AppendAddressLine(text, list, i);
  return text;
}

std::string TableFileText(const TRecipientList& list) {
  std::string text;
  AppendTableHeader(text, list);
  for (int i = 0; i < list.Count(); ++i) AppendTableRow(text, list, i);
  return text;
}

void WriteTableFile(const std::string& path, const TRecipientList& list) {
  // -1 means the header has not been written yet. Afterwards this counter is the next row to
  // write, carried from one callback call to the next.
  int next = -1;  // the header first
  platform::WriteFileReplacing(path, [&](std::string& piece) {
    piece.clear();
    if (next < 0) {
      AppendTableHeader(piece, list);
      next = 0;
    }
    while (next < list.Count() && piece.size() < kWritePiece) AppendTableRow(piece, list, next++);
    // The piece is empty only once every row has gone out, which is when the callback returns
    // false.
    return !piece.empty();
  });
}

void WriteListFile(const std::string& path, const TRecipientList& list) {
  // An address line has room only for name and address, so a list with other columns is written as
  // a table instead.
  if (list.HasFields()) {
    WriteTableFile(path, list);
    return;
  }
  int next = 0;
  platform::WriteFileReplacing(path, [&](std::string& piece) {
    piece.clear();
    while (next < list.Count() && piece.size() < kWritePiece) AppendAddressLine(piece, list, next++);
    return !piece.empty();
  });
}

std::string LogFileText(const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + kLineEnd.size();
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += kLineEnd;
  }
  return text;
}

void LoadLogIntoList(TRecipientList& list, const std::vector<std::string>& logLines) {
  std::vector<TRecipientItem> rows;
  rows.reserve(logLines.size());
  for (const std::string& line : logLines) {
    TRecipientItem item;
    if (SplitAddressLine(line, item)) rows.push_back(std::move(item));
  }
  // NoteImported is called after the rows are replaced.
  list.ReplaceRows(std::move(rows));
  list.NoteImported();
}

}  // namespace recipients
