#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Why a file could not be replaced: the step that failed and its errno.
struct FileReplaceError {
  enum class Step { Create, Write };
  Step step;
  int error;
};

// Writes a file so that a failure never destroys the earlier one: `write`
// fills a new file beside the target, which replaces it only once fully
// written and flushed. A link is followed, so it stays a link; the new file
// keeps the earlier file's permissions (and owner, where allowed). On failure
// nothing is left behind and the earlier file is as it was.
std::optional<FileReplaceError> ReplaceFileContents(const std::string& path, const std::function<bool(int fd)>& write);

// Writes all bytes, going on after interrupted writes; false with errno set
// on an error.
bool WriteAllBytes(int fd, std::string_view bytes);

}  // namespace platform
