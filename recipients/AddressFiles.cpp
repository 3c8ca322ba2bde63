#include "recipients/AddressFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/LargeMemory.h"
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

constexpr size_t kWritePiece = size_t(1) << 20;
constexpr size_t kReadPiece = size_t(1) << 16;

void WriteReplacing(const std::string& path, const std::function<bool(int)>& write);

void AppendAddressLine(std::string& out, const TRecipientList& list, int row) {
  out += list.Name(row);
  out += kSeparator;
  out += list.Address(row);
  out += kLineEnd;
}

std::string Reason(int error) { return std::strerror(error); }

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
  throw FileError(std::string(what) + "“" + path + "”：" + Reason(error));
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

std::string ListFileText(const TRecipientList& list) {
  size_t size = 0;
  for (int i = 0; i < list.Count(); ++i) {
    size += list.Name(i).size() + kSeparator.size() + list.Address(i).size() + kLineEnd.size();
  }
  std::string text;
  text.reserve(size);
  for (int i = 0; i < list.Count(); ++i) AppendAddressLine(text, list, i);
  return text;
}

void WriteListFile(const std::string& path, const TRecipientList& list) {
  int next = 0;
  WriteFileReplacing(path, [&](std::string& piece) {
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
  list.ReplaceRows(std::move(rows));
}

std::string ReadWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("无法打开文件", path, errno);
  std::string bytes;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // One more byte than the file, so that its end is seen without growing.
    bytes.reserve(static_cast<size_t>(info.st_size) + 1);
    platform::AdviseLarge(bytes.data(), bytes.capacity());
  }
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(std::max(bytes.capacity(), used + kReadPiece));
    const ssize_t got = read(fd, bytes.data() + used, bytes.size() - used);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      Fail("无法读取文件", path, error);
    }
    used += static_cast<size_t>(got);
  }
  close(fd);
  bytes.resize(used);
  return bytes;
}

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
  WriteReplacing(path, [bytes](int fd) { return WriteAll(fd, bytes); });
}

void WriteFileReplacing(const std::string& path, const std::function<bool(std::string&)>& next) {
  WriteReplacing(path, [&next](int fd) {
    std::string piece;
    while (next(piece)) {
      if (!WriteAll(fd, piece)) return false;
    }
    return true;
  });
}

namespace {

// Writes through `write(fd)` into a new file beside the target, which then
// replaces it.
void WriteReplacing(const std::string& path, const std::function<bool(int)>& write) {
  const std::string target = ResolvedTarget(path);
  const std::string folder = Folder(target);
  std::string temp = (folder == "/" ? std::string() : folder) + "/.bulkmail-save-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) Fail("无法创建文件", path, errno);
  TakePermissions(fd, target);
  const bool written = write(fd) && fsync(fd) == 0;
  int error = written ? 0 : errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temp.c_str());
    Fail("无法写入文件", path, error);
  }
  SyncFolder(folder);
}

}  // namespace

}  // namespace recipients
