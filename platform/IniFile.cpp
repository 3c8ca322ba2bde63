#include "platform/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/FileReplacement.h"

namespace platform {

namespace {

using platform::ascii::SameText;
using platform::ascii::Trim;

struct Line {
  std::string text;  // without its terminator
  std::string end;   // "\r\n", "\n" or "" for a last line without one
};

std::string Reason(int error) { return std::strerror(error); }

[[noreturn]] void FailCreate(const std::string& path, int error) {
  throw IniFileError("Cannot create file \"" + path + "\". " + Reason(error));
}

// A file saved as UTF-8 by a Windows editor starts with a byte order mark:
// it belongs to no name, and stays in the file when a key is rewritten.
// Only the file's first bytes are a mark; the same bytes in a name later on
// are the name's own.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool TakeByteOrderMark(std::string& content) {
  if (content.compare(0, kByteOrderMark.size(), kByteOrderMark) != 0) return false;
  content.erase(0, kByteOrderMark.size());
  return true;
}

// The name of a section header line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  const size_t close = line.find(']');
  return Trim(line.substr(0, close));
}

// The key of a "key=value" line; comments and lines without "=" hold none.
std::optional<std::string_view> KeyName(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
  const size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Trim(trimmed.substr(0, equals));
}

std::string_view ValueOf(std::string_view line) { return Trim(line.substr(line.find('=') + 1)); }

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < content.size()) {
    const size_t lf = content.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back({content.substr(start), ""});
      break;
    }
    const bool cr = lf > start && content[lf - 1] == '\r';
    lines.push_back({content.substr(start, lf - start - (cr ? 1 : 0)), cr ? "\r\n" : "\n"});
    start = lf + 1;
  }
  return lines;
}

// Reads the whole file. Missing file: nothing. Any other failure: the error.
std::optional<std::string> ReadFile(const std::string& path, int& error) {
  error = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ::close(fd);
      return std::nullopt;
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

// Index of the first header line of the section, or nothing.
std::optional<size_t> FindSection(const std::vector<Line>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i].text);
    if (name && SameText(*name, section)) return i;
  }
  return std::nullopt;
}

// One past the last line that belongs to the section starting at header.
size_t SectionEnd(const std::vector<Line>& lines, size_t header) {
  size_t end = header + 1;
  while (end < lines.size() && !SectionName(lines[end].text)) ++end;
  return end;
}

std::optional<size_t> FindKey(const std::vector<Line>& lines, size_t header, std::string_view key) {
  const size_t end = SectionEnd(lines, header);
  for (size_t i = header + 1; i < end; ++i) {
    const auto name = KeyName(lines[i].text);
    if (name && SameText(*name, key)) return i;
  }
  return std::nullopt;
}

std::string NewlineOf(const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    if (!line.end.empty()) return line.end;
  }
  return "\r\n";
}

void InsertLine(std::vector<Line>& lines, size_t at, std::string text, const std::string& newline) {
  if (at > 0 && lines[at - 1].end.empty()) lines[at - 1].end = newline;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), newline});
}

void SetKey(std::vector<Line>& lines, std::string_view section, std::string_view key, std::string_view value) {
  const std::string newline = NewlineOf(lines);
  const std::string entry = std::string(key) + "=" + std::string(value);
  const auto header = FindSection(lines, section);
  if (!header) {
    InsertLine(lines, lines.size(), "[" + std::string(section) + "]", newline);
    InsertLine(lines, lines.size(), entry, newline);
    return;
  }
  if (const auto at = FindKey(lines, *header, key)) {
    lines[*at].text = entry;
    return;
  }
  // After the section's last non-blank line, so blank separators stay
  // between this section and the next.
  size_t at = SectionEnd(lines, *header);
  while (at > *header + 1 && Trim(lines[at - 1].text).empty()) --at;
  InsertLine(lines, at, entry, newline);
}

std::string Join(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& line : lines) out += line.text + line.end;
  return out;
}

void ReplaceFile(const std::string& path, const std::string& bytes) {
  const auto failed = ReplaceFileContents(path, [&bytes](int fd) { return WriteAllBytes(fd, bytes); });
  if (failed) FailCreate(path, failed->error);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A name or value that would end its line early, or read back as another
// name, would let one setting rewrite others.
void CheckEntry(const std::string& path, std::string_view section, std::string_view key, std::string_view value) {
  const bool badSection = section.empty() || HasLineBreak(section) || section.find(']') != std::string_view::npos ||
                          Trim(section) != section;
  const bool badKey = key.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos ||
                      Trim(key) != key || key.front() == ';' || key.front() == '[';
  if (badSection || badKey) {
    throw IniFileError("Cannot write file \"" + path + "\". Invalid section or key name");
  }
  if (HasLineBreak(value) || value.find('\0') != std::string_view::npos) {
    throw IniFileError("Cannot write file \"" + path + "\". The value of " + std::string(key) +
                       " holds a line break");
  }
}

}  // namespace

std::string IniFile::ReadString(const std::string& path, std::string_view section, std::string_view key,
                                std::string_view defaultValue) {
  int error = 0;
  auto content = ReadFile(path, error);
  if (!content) return std::string(defaultValue);
  TakeByteOrderMark(*content);
  const std::vector<Line> lines = SplitLines(*content);
  const auto header = FindSection(lines, section);
  if (!header) return std::string(defaultValue);
  const auto at = FindKey(lines, *header, key);
  if (!at) return std::string(defaultValue);
  return std::string(ValueOf(lines[*at].text));
}

void IniFile::WriteString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view value) {
  CheckEntry(path, section, key, value);
  int error = 0;
  auto content = ReadFile(path, error);
  if (!content && error != ENOENT) {
    // Rewriting a file we could not read would lose its other sections.
    throw IniFileError("Cannot open file \"" + path + "\". " + Reason(error));
  }
  std::string text = content.value_or(std::string());
  const bool marked = TakeByteOrderMark(text);
  std::vector<Line> lines = SplitLines(text);
  SetKey(lines, section, key, value);
  ReplaceFile(path, (marked ? std::string(kByteOrderMark) : std::string()) + Join(lines));
}

}  // namespace platform
