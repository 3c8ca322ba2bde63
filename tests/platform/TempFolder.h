#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace platformtest {

// A new folder of the test's own in the system's temporary folder, removed
// with all it holds when the test ends. Path() is empty when it could not
// be made: the test's set-up checks that.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    std::string name = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    if (::mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace platformtest
