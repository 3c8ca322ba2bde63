#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace recipients {

// How a database wants a table or field name written so that nothing in the
// name can end it early.
enum class IdentifierQuoting {
  // [name], a "]" inside doubled (SQL Server, Access and most ODBC sources).
  Brackets,
  // [name] as long as the name holds no "]": SQLite reads "]]" as the end of
  // the name, so such a name goes into `backquotes` (never "double quotes",
  // which SQLite turns into a string when no such column exists).
  SqliteBrackets,
  // "name", a quote inside doubled (PostgreSQL and the SQL standard).
  DoubleQuotes,
  // `name`, a backquote inside doubled (MySQL).
  Backquotes,
};

// Every text is code page bytes, as typed: nothing is trimmed.
struct ImportChoice {
  std::string table;
  std::string nameField;  // optional: blank means no name column
  std::string emailField;
  std::string condition;  // the user's own SQL, lines joined by CR LF
  // The schema that holds the table, on a server that lists tables outside
  // its default schema as "schema.table"; empty means the table alone.
  std::string schema = {};
  // Other columns to keep with each row, selected after the name and the
  // address (quoted like them).
  std::vector<std::string> otherFields = {};
};

// True when the text is empty once every byte of code 32 or below is taken
// from both ends.
bool IsBlank(std::string_view text);

// The name quoted for the database. The scan knows the code page's
// double-byte characters, so a trail byte that happens to be "]" (0x5D) or
// "`" (0x60) is left alone.
std::string QuoteIdentifier(std::string_view name, IdentifierQuoting quoting);

// SELECT [name],[email],[other]... FROM [table] WHERE 1=1  AND condition -- the table
// as [schema].[table] when a schema is given, the name
// column only when the name field is not blank, the condition only when it
// is not blank (and then untrimmed).
std::string BuildImportStatement(const ImportChoice& choice, IdentifierQuoting quoting);

// Whether the statement's first column is the name (and the second the address).
inline bool HasNameColumn(const ImportChoice& choice) { return !IsBlank(choice.nameField); }

}  // namespace recipients
