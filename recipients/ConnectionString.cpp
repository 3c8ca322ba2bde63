/*
 * Parses connection strings of key=value parts separated by semicolons, keeping each part's key,
 * value and trimmed original text. Value and Provider read the parsed values. OdbcString,
 * WithoutPassword, PasswordParts and WithPasswordParts rebuild strings by joining parts' original
 * text with ";", so quoting written by the user is kept. A "File Name" part refers to a data link
 * file stored as UTF-16, UTF-8 or code page bytes; ResolveConnectionString puts that file's first
 * connection line in the part's place. Malformed text throws ConnectionStringError with a Chinese
 * message in UTF-8.
 */
#include "recipients/ConnectionString.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdlib>

#include "platform/AsciiText.h"
#include "platform/System.h"
#include "platform/qt/TextBoundary.h"

namespace recipients {

using platform::ascii::IsBlank;
using platform::ascii::SameText;
using platform::ascii::Trim;

namespace {

// Messages of exceptions are UTF-8: the default error box reads them so.
std::string Utf8(std::string_view bytes) { return platform::System::AnsiCodePage().ToUtf8Lenient(bytes); }

// Reads one part starting at `pos`; leaves `pos` on the ";" that ends it or
// at the end. Quotes and braces may hide ";" inside a value.
ConnectionStringPart ReadPart(std::string_view text, size_t& pos) {
  const size_t start = pos;
  const size_t eq = text.find('=', pos);
  const size_t semi = text.find(';', pos);
  // A ";" before any "=" means this part has no "=". The error quotes the part up to its ";" or
  // the end of the text.
  if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
    const size_t end = semi == std::string_view::npos ? text.size() : semi;
    throw ConnectionStringError("连接字符串中的“" + Utf8(Trim(text.substr(start, end - start))) + "”缺少“=”");
  }
  ConnectionStringPart part;
  part.key = std::string(Trim(text.substr(start, eq - start)));
  if (part.key.empty()) throw ConnectionStringError("连接字符串中有一项在“=”前没有名称");
  pos = eq + 1;
  while (pos < text.size() && text[pos] != ';' && IsBlank(text[pos])) ++pos;
  const char open = pos < text.size() ? text[pos] : '\0';
  if (open == '"' || open == '\'' || open == '{') {
    const char close = open == '{' ? '}' : open;
    std::string value;
    // Quotes are stripped from the value, but braces are kept, so `{x}` stays `{x}`.
    if (open == '{') value += '{';
    for (++pos;; ++pos) {
      if (pos >= text.size()) throw ConnectionStringError("“" + Utf8(part.key) + "”的值缺少结尾的 " + close);
      if (text[pos] != close) {
        value += text[pos];
      } else if (pos + 1 < text.size() && text[pos + 1] == close) {
        value += close;
        if (open == '{') value += close;
        ++pos;
      } else {
        break;
      }
    }
    if (open == '{') value += '}';
    ++pos;
    // After the closing character only blanks may come before the ";" or the end.
    while (pos < text.size() && text[pos] != ';') {
      if (!IsBlank(text[pos])) throw ConnectionStringError("“" + Utf8(part.key) + "”的值后面有多余的文字");
      ++pos;
    }
    part.value = std::move(value);
  } else {
    // An unquoted value runs to the next ";" and is trimmed. It may therefore be empty, as in
    // "Key=;".
    const size_t end = std::min(text.find(';', pos), text.size());
    part.value = std::string(Trim(text.substr(pos, end - pos)));
    pos = end;
  }
  // The original text of the part, trimmed, is what rebuilt strings reuse.
  part.text = std::string(Trim(text.substr(start, pos - start)));
  return part;
}

std::string Join(const std::vector<std::string>& pieces) {
  std::string out;
  for (const std::string& piece : pieces) {
    if (!out.empty()) out += ';';
    out += piece;
  }
  return out;
}

QString Path(std::string_view bytes) { return platform::qt::ToQString(bytes); }

// Code page bytes of a data link file, whatever form it was saved in.
std::string DataLinkFileText(const QByteArray& raw) {
  // A UTF-16LE byte order mark is followed by two-byte units. An odd trailing byte is left out by
  // the halving.
  if (raw.startsWith("\xFF\xFE")) {
    const auto* units = reinterpret_cast<const char16_t*>(raw.constData() + 2);
    // FromQString throws CodePageError when the file holds a character the code page cannot
    // represent.
    return platform::qt::FromQString(QString::fromUtf16(units, (raw.size() - 2) / 2));
  }
  if (raw.startsWith("\xEF\xBB\xBF")) return platform::qt::FromQString(QString::fromUtf8(raw.mid(3)));
  return std::string(raw.constData(), static_cast<size_t>(raw.size()));
}

}  // namespace

bool IsPasswordKey(std::string_view key) { return SameText(key, "Password") || SameText(key, "PWD"); }

ConnectionString ConnectionString::Parse(std::string_view text) {
  ConnectionString result;
  size_t pos = 0;
  // Empty parts and blanks between parts are skipped, so empty text gives no parts.
  while (pos < text.size()) {
    if (text[pos] == ';' || IsBlank(text[pos])) {
      ++pos;
      continue;
    }
    result.parts_.push_back(ReadPart(text, pos));
  }
  return result;
}

std::optional<std::string> ConnectionString::Value(std::string_view key) const {
  // The search runs from the end, so a key given twice takes its last value.
  for (auto it = parts_.rbegin(); it != parts_.rend(); ++it) {
    if (SameText(it->key, key)) return it->value;
  }
  return std::nullopt;
}

// Keys are tried in the order listed, and the first one present wins.
std::optional<std::string> ConnectionString::ValueOfAny(std::initializer_list<std::string_view> keys) const {
  for (std::string_view key : keys) {
    if (auto value = Value(key)) return value;
  }
  return std::nullopt;
}

DbProvider ConnectionString::Provider() const {
  const std::optional<std::string> name = Value("Provider");
  // A missing or blank Provider means SQLite.
  if (!name || Trim(*name).empty()) return DbProvider::Sqlite;
  const std::string_view n = Trim(*name);
  for (std::string_view alias : {"SQLite", "SQLite3", "QSQLITE"}) {
    if (SameText(n, alias)) return DbProvider::Sqlite;
  }
  for (std::string_view alias : {"PostgreSQL", "Postgres", "PgSQL", "QPSQL"}) {
    if (SameText(n, alias)) return DbProvider::PostgreSql;
  }
  // MSDASQL is the name under which ODBC data sources are usually reached.
  for (std::string_view alias : {"ODBC", "QODBC", "MSDASQL", "MSDASQL.1"}) {
    if (SameText(n, alias)) return DbProvider::Odbc;
  }
  throw ConnectionStringError("不支持数据库类型“" + Utf8(n) + "”：请使用 SQLite、PostgreSQL 或 ODBC");
}

std::string ConnectionString::OdbcString() const {
  std::vector<std::string> pieces;
  for (const ConnectionStringPart& part : parts_) {
    // These keys are dropped. Every other part is passed to the driver as it was written.
    if (SameText(part.key, "Provider") || SameText(part.key, "Persist Security Info") ||
        SameText(part.key, "File Name")) {
      continue;
    }
    pieces.push_back(part.text);
  }
  return Join(pieces);
}

std::string WithoutPassword(std::string_view text) {
  ConnectionString parsed;
  try {
    parsed = ConnectionString::Parse(text);
  } catch (const ConnectionStringError&) {
    return std::string(text);
  }
  bool any = false;
  std::vector<std::string> pieces;
  for (const ConnectionStringPart& part : parsed.Parts()) {
    if (IsPasswordKey(part.key)) {
      any = true;
    } else {
      pieces.push_back(part.text);
    }
  }
  // When no password part is found, the text comes back untouched rather than rebuilt.
  return any ? Join(pieces) : std::string(text);
}

std::string PasswordParts(std::string_view text) {
  ConnectionString parsed;
  try {
    parsed = ConnectionString::Parse(text);
  } catch (const ConnectionStringError&) {
    // Text that does not parse yields no password parts.
    return {};
  }
  std::vector<std::string> pieces;
  for (const ConnectionStringPart& part : parsed.Parts()) {
    if (IsPasswordKey(part.key)) pieces.push_back(part.text);
  }
  return Join(pieces);
}

std::string WithPasswordParts(std::string_view text, std::string_view passwordParts) {
  // Nothing is added when there is nothing to add or the text already has a password. Otherwise,
  // for example, "DSN=x;" with "PWD=y" gives "DSN=x;PWD=y".
  if (passwordParts.empty() || !PasswordParts(text).empty()) return std::string(text);
  std::string out(Trim(text));
  while (!out.empty() && out.back() == ';') out.pop_back();
  if (!out.empty()) out += ';';
  return out + std::string(passwordParts);
}

std::string QuoteConnectionValue(std::string_view value) {
  // A value holding ";", a quote, "{" or surrounding blanks is put in double quotes with inner
  // double quotes doubled. For example, `a"b;` becomes `"a""b;"`.
  const bool plain = value.find_first_of(";\"'{") == std::string_view::npos && Trim(value) == value;
  if (plain) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + '"';
}

std::string QuoteOdbcValue(std::string_view value) {
  // The ODBC form uses braces instead, doubling "}". For example, `p;w}` becomes `{p;w}}}`.
  const bool plain = value.find_first_of(";{}=") == std::string_view::npos && Trim(value) == value;
  if (plain) return std::string(value);
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + '}';
}

std::string DataLinkFolder() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // When XDG_CONFIG_HOME is unset or empty, ~/.config is used.
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return platform::qt::FromQString(base + QStringLiteral("/bulkmail/datalinks"));
}

std::optional<std::string> DataLinkFileName(std::string_view text) {
  try {
    if (auto name = ConnectionString::Parse(text).Value("File Name")) return name;
  } catch (const ConnectionStringError&) {
  }
  return std::nullopt;
}

std::string DataLinkPath(std::string_view fileName) {
  // A name with a "/" is taken as a path as it stands. A bare name is looked up in DataLinkFolder.
  if (fileName.find('/') != std::string_view::npos) return std::string(fileName);
  return DataLinkFolder() + "/" + std::string(fileName);
}

std::string ReadDataLinkFile(const std::string& path) {
  QFile file(Path(path));
  if (!file.open(QIODevice::ReadOnly)) {
    throw ConnectionStringError("无法打开数据链接文件“" + Utf8(path) + "”：" + file.errorString().toStdString());
  }
  const std::string text = DataLinkFileText(file.readAll());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    const std::string_view line = Trim(std::string_view(text).substr(pos, end - pos));
    // The first line that is not blank, a "[" section or a ";" comment is the connection string.
    if (!line.empty() && line.front() != '[' && line.front() != ';') return std::string(line);
    // Stepping past one byte of a CR LF leaves an empty line next, which the check above skips.
    pos = end + 1;
  }
  throw ConnectionStringError("数据链接文件“" + Utf8(path) + "”中没有连接字符串");
}

std::string ResolveConnectionString(std::string_view text) {
  const ConnectionString parsed = ConnectionString::Parse(text);
  const std::optional<std::string> fileName = parsed.Value("File Name");
  if (!fileName) return std::string(text);
  // The file's string goes first and the text's other parts follow. When the result is parsed
  // again, Value's last-wins rule lets the text's own keys override the file's.
  std::vector<std::string> pieces{ReadDataLinkFile(DataLinkPath(*fileName))};
  for (const ConnectionStringPart& part : parsed.Parts()) {
    if (!SameText(part.key, "File Name")) pieces.push_back(part.text);
  }
  return Join(pieces);
}

}  // namespace recipients
