#include "recipients/AddressFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "recipients/RecipientList.h"

namespace recipients {

namespace {

constexpr std::string_view kSeparator = "<|>";
constexpr std::string_view kLineEnd = "\r\n";

// Calls visit(line) for every line of an import file.
template <class Visit>
void ForEachImportLine(std::string_view bytes, Visit&& visit) {
  const size_t end = bytes.find('\0');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  const char* const data = bytes.data();
  const size_t size = bytes.size();
  size_t start = 0;
  while (start < size) {
    size_t pos = start;
    while (pos < size && data[pos] != '\r' && data[pos] != '\n') ++pos;
    visit(bytes.substr(start, pos - start));
    if (pos >= size) break;
    start = pos + 1;
    if (data[pos] == '\r' && start < size && data[start] == '\n') ++start;
  }
}

// Name and address of an address line, split at its first separator; false
// when the line holds none.
bool SplitAddressLine(std::string_view line, TRecipientItem& item) {
  const size_t at = line.find(kSeparator);
  if (at == std::string_view::npos) return false;
  item.name.assign(line.substr(0, at));
  item.address.assign(line.substr(at + kSeparator.size()));
  return true;
}

std::string Decimal(size_t number) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  return std::string(digits, result.ptr);
}

// Every row comes from a line holding "@" or "<|>": an upper bound that
// spares the row vector its growth by copying, a million rows at a time.
size_t RowsAtMost(std::string_view bytes) {
  return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '@') + std::count(bytes.begin(), bytes.end(), '|'));
}

std::string Reason(int error) { return std::strerror(error); }

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
  throw FileError(std::string(what) + " \"" + path + "\". " + Reason(error));
}

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A link is replaced through to the file it names, not turned into a file.
std::string ResolvedTarget(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// The new file gets the earlier file's permissions, or those of a newly
// created file.
void TakePermissions(int fd, const std::string& target) {
  struct stat info {};
  mode_t mode;
  if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

std::vector<std::string> SplitImportLines(std::string_view bytes) {
  std::vector<std::string> lines;
  ForEachImportLine(bytes, [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::string_view TrimControls(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return text.substr(first, last - first);
}

void ImportAddressText(TRecipientList& list, std::string_view fileBytes) {
  std::vector<TRecipientItem> rows;
  rows.reserve(RowsAtMost(fileBytes));
  size_t number = 0;
  ForEachImportLine(fileBytes, [&](std::string_view line) {
    ++number;
    // An address line written by the list save comes back as the row it was.
    const size_t separator = line.find(kSeparator);
    if (separator != std::string_view::npos) {
      rows.push_back({std::string(line.substr(0, separator)), std::string(line.substr(separator + kSeparator.size()))});
      return;
    }
    const std::string_view trimmed = TrimControls(line);
    if (trimmed.find('@') == std::string_view::npos) return;
    rows.push_back({Decimal(number), std::string(trimmed)});
  });
  list.ReplaceRows(std::move(rows));
}

std::string ListFileText(const TRecipientList& list) {
  size_t size = 0;
  for (const TRecipientItem& row : list.Rows()) {
    size += row.name.size() + kSeparator.size() + row.address.size() + kLineEnd.size();
  }
  std::string text;
  text.reserve(size);
  for (const TRecipientItem& row : list.Rows()) {
    text += row.name;
    text += kSeparator;
    text += row.address;
    text += kLineEnd;
  }
  return text;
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
  list.ReplaceRows(std::move(rows));
}

std::string ReadWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("Cannot open file", path, errno);
  std::string bytes;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      Fail("Cannot read file", path, error);
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return bytes;
}

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
  const std::string target = ResolvedTarget(path);
  const std::string folder = Folder(target);
  std::string temp = (folder == "/" ? std::string() : folder) + "/.bulkmail-save-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) Fail("Cannot create file", path, errno);
  TakePermissions(fd, target);
  const bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
  int error = written ? 0 : errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temp.c_str());
    Fail("Cannot write file", path, error);
  }
  SyncFolder(folder);
}

}  // namespace recipients
