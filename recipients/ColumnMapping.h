#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace recipients {

// Which column of a table holds the name and which the e-mail address.
struct ColumnMapping {
  int nameColumn = -1;  // -1: no name column
  int emailColumn = -1;
  bool headerRow = false;  // the first row names the columns and is not imported

  bool operator==(const ColumnMapping&) const = default;
};

// The mapping read from the first rows (UTF-8 fields), and whether it is
// plain enough to import without asking the user.
struct ColumnGuess {
  ColumnMapping mapping;
  bool obvious = false;
};

// A header row names an e-mail column (邮箱, 邮件地址, Email, E-mail, ...)
// and perhaps a name column (姓名, 名称, Name, ...). Without one, the column
// whose values hold "@" is the e-mail column, and with two columns the
// other one is the name.
ColumnGuess GuessColumns(const std::vector<std::vector<std::string>>& firstRows);

// A table keeps every column besides the name and the address, in its own
// order, up to kMaxOtherColumns of them (a stray cell at the far right of
// a sheet must not give every row thousands of empty values): the header's
// text names each one (trimmed), or "列N" (N the column's place in the
// table, from 1) when the table has no header or the header leaves the
// column blank or names it twice.
inline constexpr size_t kMaxOtherColumns = 256;
std::vector<std::string> OtherFieldNames(const std::vector<std::string>& header, size_t width,
                                         const ColumnMapping& mapping);
// Where column c goes among the other columns; -1 for the name and address
// columns and for columns past the bound.
int OtherIndex(size_t column, const ColumnMapping& mapping);
std::string_view TrimmedField(std::string_view text);
// A row's values for those columns (trimmed), up to its last value that is
// not empty.
void OtherValues(const std::vector<std::string>& fields, const ColumnMapping& mapping, std::vector<std::string>& out);

bool IsNameHeader(std::string_view field);
bool IsEmailHeader(std::string_view field);

}  // namespace recipients
