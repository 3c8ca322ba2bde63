#pragma once
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// A file that cannot be read or written; the message names the file and
// gives the system's reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why a file could not be replaced: the step that failed and its errno.
struct FileReplaceError {
  enum class Step { Create, Write };
  Step step;
  int error;
};

// Writes a file so that a failure never destroys the earlier one: `write`
// fills a new file beside the target, which replaces it only once fully
// written and flushed. A link is followed, so it stays a link; the new file
// keeps the earlier file's permissions (and owner, where allowed), and a file
// that did not exist is readable by its owner alone (0600): lists, logs and
// settings name people and hold secrets. On failure nothing is left behind
// and the earlier file is as it was.
std::optional<FileReplaceError> ReplaceFileContents(const std::string& path, const std::function<bool(int fd)>& write);

// Writes all bytes, going on after interrupted writes; false with errno set
// on an error.
bool WriteAllBytes(int fd, std::string_view bytes);

// What a reader says when memory runs out on a file: that the file, named,
// is too large for the memory there is.
FileError OutOfMemoryReading(std::string_view path);

// Reads a whole file as bytes; throws FileError, also when memory runs out.
std::string ReadWholeFile(const std::string& path);

// ReplaceFileContents with the bytes; throws FileError (in Chinese), leaving
// the earlier file as it was.
void WriteFileReplacing(const std::string& path, std::string_view bytes);
// The same with the bytes handed out in pieces: `next` fills its argument
// with the next piece and returns false once there is none.
void WriteFileReplacing(const std::string& path, const std::function<bool(std::string&)>& next);

// Makes the folder and its missing parents; those it makes are open to their
// owner alone (0700). A folder that was there keeps its permissions. Throws
// FileError.
void MakePrivateFolder(const std::string& path);
// Creates an empty file readable by its owner alone (0600) unless it exists,
// for files another library fills (the journal's database); throws FileError.
void CreatePrivateFile(const std::string& path);

}  // namespace platform
