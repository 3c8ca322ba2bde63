/*
 * Builds the SELECT that imports recipients from a database table, quoting every table, schema and
 * field name for the chosen dialect. Quoting walks each name byte by byte using the system ANSI
 * code page, so a lead byte carries its trail byte past the check for the closing character.
 */
#include "recipients/ImportStatement.h"

#include "platform/System.h"

namespace recipients {

namespace {

// Whether `c` occurs in `name` as a character of its own, not as the trail
// byte of a double-byte character.
bool HoldsCharacter(std::string_view name, char c) {
  const platform::CodePage& codePage = platform::System::AnsiCodePage();
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == c) return true;
    // A lead byte skips the byte after it, so a "]" that is only a trail byte is not found.
    if (codePage.IsLeadByte(static_cast<unsigned char>(name[i]))) ++i;
  }
  return false;
}

std::string Enclose(std::string_view name, char open, char close) {
  const platform::CodePage& codePage = platform::System::AnsiCodePage();
  std::string out(1, open);
  for (size_t i = 0; i < name.size(); ++i) {
    out += name[i];
    if (codePage.IsLeadByte(static_cast<unsigned char>(name[i]))) {
      // A lead byte at the very end is copied alone. A closing character standing on its own is
      // doubled, so a]b in brackets gives [a]]b].
      if (i + 1 < name.size()) out += name[++i];
    } else if (name[i] == close) {
      out += close;
    }
  }
  out += close;
  return out;
}

}  // namespace

bool IsBlank(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 32) return false;
  }
  return true;
}

std::string QuoteIdentifier(std::string_view name, IdentifierQuoting quoting) {
  switch (quoting) {
    case IdentifierQuoting::Brackets:
      return Enclose(name, '[', ']');
    case IdentifierQuoting::SqliteBrackets:
      return HoldsCharacter(name, ']') ? Enclose(name, '`', '`') : Enclose(name, '[', ']');
    case IdentifierQuoting::DoubleQuotes:
      return Enclose(name, '"', '"');
    case IdentifierQuoting::Backquotes:
      return Enclose(name, '`', '`');
  }
  // This is reached only for a value outside the enumerators, which is then quoted with brackets.
  return Enclose(name, '[', ']');
}

std::string BuildImportStatement(const ImportChoice& choice, IdentifierQuoting quoting) {
  std::string table = QuoteIdentifier(choice.table, quoting);
  if (!choice.schema.empty()) table = QuoteIdentifier(choice.schema, quoting) + "." + table;
  const std::string email = QuoteIdentifier(choice.emailField, quoting);
  std::string statement = "SELECT ";
  // The name column, when there is one, comes first and the address second; HasNameColumn tells
  // readers of the result which order applies.
  if (HasNameColumn(choice)) statement += QuoteIdentifier(choice.nameField, quoting) + ",";
  statement += email;
  for (const std::string& field : choice.otherFields) statement += "," + QuoteIdentifier(field, quoting);
  // WHERE 1=1 lets the user's condition be appended as " AND condition", exactly as typed, with no
  // quoting or trimming.
  statement += " FROM " + table + " WHERE 1=1 ";
  if (!IsBlank(choice.condition)) statement += " AND " + choice.condition;
  return statement;
}

}  // namespace recipients
