/*
 * Replaces files through a temporary sibling, reads whole files, and creates private folders and
 * files. ReplaceFileContents resolves a symbolic link to its target, creates a temporary file in
 * the target's folder, copies the target's permissions, runs the caller's writer, then fsyncs,
 * closes, renames over the target and fsyncs the folder. On failure it removes the temporary file
 * and reports the failing step and errno. WriteFileReplacing wraps it through WriteReplacing,
 * which turns the report into a FileError. ReadWholeFile sizes its buffer from fstat and converts
 * bad_alloc into a FileError naming the file.
 */
#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/LargeMemory.h"

namespace platform {

namespace {

// For example "a/b/c" gives "a/b", "name" gives "." and "/x" gives "/".
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ResolvedTarget(const std::string& path) {
  struct stat info {};
  // Only a link is resolved, so the rename replaces the file it points to, not the link; if
  // realpath fails the path is used as given.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;
constexpr size_t kReadPiece = size_t(1) << 16;

void TakePermissions(int fd, const std::string& target) {
  struct stat info {};
  // A missing or non-regular target gets 0600.
  if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    ::fchmod(fd, kPrivateFile);
    return;
  }
  ::fchmod(fd, info.st_mode & 07777);
  if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
    // Not the owner: the file becomes ours, as a fresh write would.
  }
}

// The rename is only lasting once the folder's entry is on disk too.
void SyncFolder(const std::string& folder) {
  // A folder that cannot be opened is simply not synced; nothing is reported.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
  throw FileError(std::string(what) + "“" + path + "”：" + std::strerror(error));
}

// Writes through `write(fd)` into a new file beside the target, which then
// replaces it.
void WriteReplacing(const std::string& path, const std::function<bool(int)>& write) {
  const auto failed = ReplaceFileContents(path, write);
  if (!failed) return;
  // Only the Create step gets the creation message; every later failure gets the write message.
  const bool created = failed->step == FileReplaceError::Step::Create;
  Fail(created ? "无法创建文件" : "无法写入文件", path, failed->error);
}

}  // namespace

bool WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may accept fewer bytes than asked, so the loop advances past what was written and
    // retries the rest.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

std::optional<FileReplaceError> ReplaceFileContents(const std::string& path, const std::function<bool(int fd)>& write) {
  const std::string target = ResolvedTarget(path);
  const std::string folder = Folder(target);
  // The temporary file sits in the target's own folder so the rename stays within one file system;
  // the root case avoids a doubled slash. mkostemp rewrites the Xs in place, which is why the
  // string is passed mutable.
  std::string temp = (folder == "/" ? std::string() : folder) + "/.bulkmail-save-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return FileReplaceError{FileReplaceError::Step::Create, errno};
  TakePermissions(fd, target);
  // The data is fsynced before the rename. If the writer fails, fsync is skipped and errno is the
  // writer's.
  const bool written = write(fd) && ::fsync(fd) == 0;
  int error = written ? 0 : errno;
  // A close error is recorded only when nothing failed earlier, so the first error wins.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return FileReplaceError{FileReplaceError::Step::Write, error};
  }
  // A failure to sync the folder is not reported; the rename has already succeeded.
  SyncFolder(folder);
  return std::nullopt;
}

}  // namespace platform

namespace platform {

// Reads what is left of an open file and closes it.
static std::string ReadOpenFile(int fd, const std::string& path) {
  std::string bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // One more byte than the file, so that its end is seen without growing.
    bytes.reserve(static_cast<size_t>(info.st_size) + 1);
    // The reserved room is still untouched here, which is when huge-page advice can take effect.
    AdviseLarge(bytes.data(), bytes.capacity());
  }
  size_t used = 0;
  for (;;) {
    // Grows to the larger of the reserved capacity and 64 KiB more. A 1 MiB file reserves 1 MiB
    // plus 1, which one read fills; the next read then sees end of file in the spare byte.
    if (used == bytes.size()) bytes.resize(std::max(bytes.capacity(), used + kReadPiece));
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      Fail("无法读取文件", path, error);
    }
    used += static_cast<size_t>(got);
  }
  ::close(fd);
  // Trims the unfilled tail left by the last resize.
  bytes.resize(used);
  return bytes;
}

FileError OutOfMemoryReading(std::string_view path) {
  if (path.empty()) return FileError("文件太大，内存不足，无法读取");
  return FileError("文件“" + std::string(path) + "”太大，内存不足，无法读取");
}

std::string ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("无法打开文件", path, errno);
  // bad_alloc can only come from the reserve or resize calls, before ReadOpenFile closes the
  // descriptor, so the handler closes it. A FileError from Fail passes through with the descriptor
  // already closed.
  try {
    return ReadOpenFile(fd, path);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    throw OutOfMemoryReading(path);
  }
}

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
  // The view is used only during this call, since the writer runs synchronously.
  WriteReplacing(path, [bytes](int fd) { return WriteAllBytes(fd, bytes); });
}

void WriteFileReplacing(const std::string& path, const std::function<bool(std::string&)>& next) {
  WriteReplacing(path, [&next](int fd) {
    std::string piece;
    while (next(piece)) {
      if (!WriteAllBytes(fd, piece)) return false;
    }
    return true;
  });
}

void MakePrivateFolder(const std::string& path) {
  if (path.empty()) return;
  // Parents first: each one made here is private, one that exists is left
  // as it is.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    // A part ending in a slash comes from a doubled slash and is skipped. EEXIST is accepted for
    // every part; only the final path is checked to be a folder.
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
      Fail("无法创建文件夹", part, errno);
    }
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) Fail("无法创建文件夹", path, errno);
  if (!S_ISDIR(info.st_mode)) Fail("无法创建文件夹", path, ENOTDIR);
}

void CreatePrivateFile(const std::string& path) {
  // Without O_TRUNC an existing file keeps its contents and permissions; the mode applies only
  // when the file is created, subject to the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kPrivateFile);
  if (fd < 0) Fail("无法创建文件", path, errno);
  ::close(fd);
}

}  // namespace platform
