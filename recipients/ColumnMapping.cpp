/*
 * Decides which columns of an imported table hold the name and the e-mail address, and names and
 * collects the remaining columns. GuessColumns first looks for a header cell naming an e-mail
 * column. Otherwise it picks the column where values hold "@", and uses the other column of a
 * two-column table as the name. OtherIndex maps a table column to its place among the kept
 * columns. Both OtherFieldNames and OtherValues walk columns in that same order, so a row's values
 * line up with the field names.
 */
#include "recipients/ColumnMapping.h"

#include <algorithm>

#include "platform/AsciiText.h"
#include "recipients/AddressFiles.h"

namespace recipients {

namespace {

// Matching ignores surrounding blanks and ASCII case, so " EMail " matches "email". Chinese names
// must match byte for byte.
std::string Folded(std::string_view field) {
  return platform::ascii::LowerCase(platform::ascii::Trim(field));
}

bool OneOf(std::string_view field, std::initializer_list<std::string_view> names) {
  const std::string folded = Folded(field);
  for (std::string_view name : names) {
    if (folded == name) return true;
  }
  return false;
}

int FindColumn(const std::vector<std::string>& row, bool (*matches)(std::string_view)) {
  for (size_t i = 0; i < row.size(); ++i) {
    if (matches(row[i])) return static_cast<int>(i);
  }
  return -1;
}

// The column where most values hold "@", when at least half of them do.
int AddressColumn(const std::vector<std::vector<std::string>>& rows, size_t first) {
  // hits grows to the widest row, so a ragged table counts every column that appears in any row.
  std::vector<size_t> hits;
  for (size_t r = first; r < rows.size(); ++r) {
    if (hits.size() < rows[r].size()) hits.resize(rows[r].size(), 0);
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (rows[r][c].find('@') != std::string::npos) ++hits[c];
    }
  }
  const size_t total = rows.size() > first ? rows.size() - first : 0;
  int best = -1;
  for (size_t c = 0; c < hits.size(); ++c) {
    // A column qualifies when at least half the rows hold "@" there. Among qualifying columns the
    // most hits wins, and a tie keeps the leftmost. For example, with 10 rows, a column with 5
    // hits qualifies, but one with 6 beats it.
    if (hits[c] * 2 >= total && hits[c] > 0 && (best < 0 || hits[c] > hits[static_cast<size_t>(best)])) {
      best = static_cast<int>(c);
    }
  }
  return best;
}

size_t Width(const std::vector<std::vector<std::string>>& rows) {
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  return width;
}

}  // namespace

std::string_view TrimmedField(std::string_view text) { return platform::ascii::Trim(text); }

int OtherIndex(size_t column, const ColumnMapping& mapping) {
  const int c = static_cast<int>(column);
  if (c == mapping.nameColumn || c == mapping.emailColumn) return -1;
  // The index subtracts one for each of the name and email columns that lie to the left. For
  // example, with name 0 and email 2, column 1 gives 0 and column 3 gives 3-1-1 = 1.
  const int index = c - (mapping.nameColumn >= 0 && mapping.nameColumn < c) -
                    (mapping.emailColumn >= 0 && mapping.emailColumn < c);
  // Columns whose index would be kMaxOtherColumns or more are dropped.
  return static_cast<size_t>(index) < kMaxOtherColumns ? index : -1;
}

std::vector<std::string> OtherFieldNames(const std::vector<std::string>& header, size_t width,
                                         const ColumnMapping& mapping) {
  std::vector<std::string> names;
  for (size_t c = 0; c < width && names.size() < kMaxOtherColumns; ++c) {
    if (OtherIndex(c, mapping) < 0) continue;
    std::string name(c < header.size() ? platform::ascii::Trim(header[c]) : std::string_view());
    if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) {
      // Column numbers count from 1, so an unnamed or repeated header at zero-based column 4
      // becomes "列5".
      name = "列" + std::to_string(c + 1);
    }
    names.push_back(std::move(name));
  }
  return names;
}

void OtherValues(const std::vector<std::string>& fields, const ColumnMapping& mapping, std::vector<std::string>& out) {
  out.clear();
  for (size_t c = 0; c < fields.size(); ++c) {
    const int index = OtherIndex(c, mapping);
    if (index < 0) continue;
    // Columns are visited in order, so the value pushed here lands at position index. This matches
    // the order of OtherFieldNames.
    out.emplace_back(platform::ascii::Trim(fields[c]));
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
}

bool IsNameHeader(std::string_view field) {
  return OneOf(field, {"姓名", "名称", "名字", "name", "full name", "称呼", "联系人"});
}

bool IsEmailHeader(std::string_view field) {
  return OneOf(field, {"邮箱", "邮件地址", "email", "e-mail", "电子邮件", "电子邮箱", "邮件", "mail", "email address",
                       "e-mail address", "邮箱地址"});
}

ColumnGuess GuessColumns(const std::vector<std::vector<std::string>>& firstRows) {
  ColumnGuess guess;
  if (firstRows.empty()) return guess;
  const std::vector<std::string>& first = firstRows.front();
  // A recognised e-mail header settles the mapping at once. The row is treated as a header, and
  // the name column is -1 when no name header is found.
  const int emailHeader = FindColumn(first, IsEmailHeader);
  if (emailHeader >= 0) {
    guess.mapping = {FindColumn(first, IsNameHeader), emailHeader, true};
    guess.obvious = true;
    return guess;
  }
  // The counting includes the first row. Without an e-mail header, that row is data unless it
  // carries a name header.
  const int email = AddressColumn(firstRows, 0);
  guess.mapping.emailColumn = email;
  guess.mapping.headerRow = FindColumn(first, IsNameHeader) >= 0;
  if (email < 0) return guess;
  // In a two-column table the column other than the address column is the name (1 - 0 = 1, 1 - 1 =
  // 0). A one-column table is just addresses. Wider tables are left for the user to confirm.
  if (Width(firstRows) == 2) {
    guess.mapping.nameColumn = 1 - email;
    guess.obvious = true;
  } else if (Width(firstRows) == 1) {
    guess.obvious = true;
  }
  return guess;
}

}  // namespace recipients
