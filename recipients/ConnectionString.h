#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace recipients {

// A connection string that cannot be read, names an unknown provider, or
// points at a data link file that cannot be used.
class ConnectionStringError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The database client behind a connection string, picked by its "Provider"
// key. SQLite is the embedded default.
enum class DbProvider { Sqlite, PostgreSql, Odbc };

// One "key=value" part of a connection string.
struct ConnectionStringPart {
  std::string key;    // blanks around it removed, case kept
  std::string value;  // quotes removed; ODBC braces kept as typed
  std::string text;   // the part exactly as typed, without its ";"
};

// A connection string in the familiar "key=value;key=value" form. Keys are
// compared without regard to case; when a key appears twice the last one
// counts. A value may be put in double or single quotes (the quote doubled
// inside) or, as ODBC does, in braces, to hold ";" or "=".
class ConnectionString {
 public:
  // Throws ConnectionStringError for a part without "=" or an open quote.
  static ConnectionString Parse(std::string_view text);

  const std::vector<ConnectionStringPart>& Parts() const { return parts_; }
  std::optional<std::string> Value(std::string_view key) const;
  // The first of the keys that is present.
  std::optional<std::string> ValueOfAny(std::initializer_list<std::string_view> keys) const;

  // Throws ConnectionStringError for a provider we have no client for.
  DbProvider Provider() const;
  // The parts meant for the ODBC driver manager, as typed, joined by ";".
  std::string OdbcString() const;

 private:
  std::vector<ConnectionStringPart> parts_;
};

bool IsPasswordKey(std::string_view key);

// The string without its password parts, everything else byte for byte: what
// the program shows after connecting. A string that cannot be read is given
// back unchanged (it is what the user typed).
std::string WithoutPassword(std::string_view text);
// The password parts alone, as typed and joined by ";" (empty when none).
std::string PasswordParts(std::string_view text);
// `text` with `passwordParts` added at its end, unless it already holds a
// password part of its own.
std::string WithPasswordParts(std::string_view text, std::string_view passwordParts);

// A value written so that Parse gives it back: in double quotes when it holds
// ";", a quote, or blanks at its ends; as is otherwise.
std::string QuoteConnectionValue(std::string_view value);
// The same for a value handed to the ODBC driver manager: braces.
std::string QuoteOdbcValue(std::string_view value);

// Data link files: files of ours ("*.udl") that each keep one connection
// string, in $XDG_CONFIG_HOME/bulkmail/datalinks (~/.config when unset). A
// string "FILE NAME=path" stands for the file's string.
std::string DataLinkFolder();
// The path of a "FILE NAME=" string, or nothing for any other string.
std::optional<std::string> DataLinkFileName(std::string_view text);
// A path with no folder lies in the data link folder.
std::string DataLinkPath(std::string_view fileName);
// The connection string kept in a data link file: the first line that is not
// blank, a "[section]" or a "; comment". The file may be code page bytes,
// UTF-8 or UTF-16 with a byte order mark.
std::string ReadDataLinkFile(const std::string& path);
// The string to connect with: a "FILE NAME=" string becomes the file's string
// followed by the string's own other parts (which then count over the file's).
std::string ResolveConnectionString(std::string_view text);

}  // namespace recipients
