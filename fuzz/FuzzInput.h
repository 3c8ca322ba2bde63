#pragma once
#include <cstddef>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/System.h"

namespace fuzz {

// Takes bytes from the front of the fuzzer's input to choose settings; the
// rest is the text under test.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  unsigned char TakeByte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<unsigned char>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }

  // Up to the next NUL, or everything left.
  std::string_view TakeField() {
    const std::size_t end = rest_.find('\0');
    const std::string_view field = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return field;
  }

  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// The input as a file, for readers that take a path; removed with the
// files a reader may leave beside it (an SQLite journal's -wal and -shm).
class ScratchFile {
 public:
  ScratchFile(std::string_view bytes, const char* suffix)
      : path_("/tmp/bulkmail-fuzz-" + std::to_string(::getpid()) + suffix) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~ScratchFile() {
    for (const char* extra : {"", "-wal", "-shm", "-journal"}) std::remove((path_ + extra).c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The languages whose code pages differ in their lead bytes.
inline platform::LocaleId PickLanguage(unsigned char selector) {
  switch (selector % 3) {
    case 0: return platform::ScopedSystem::SimplifiedChinese();
    case 1: return {platform::LocaleId::kJapanese, 0x01};
    default: return {platform::LocaleId::kEnglish, 0x01};
  }
}

}  // namespace fuzz
