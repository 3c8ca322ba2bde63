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

bool IsNameHeader(std::string_view field);
bool IsEmailHeader(std::string_view field);

}  // namespace recipients
