#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Bytes that have arrived but have not been read yet, taken out a line at a
// time. Kept apart from any connection so that line splitting and its limit
// can be exercised with any bytes at all, and shared by every transport.
class ReceiveBuffer {
 public:
  // The longest line accepted, in bytes without its CR LF or LF.
  static constexpr std::size_t kMaxLineLength = 16384;

  void Append(std::string_view bytes);
  // Makes room for `size` more bytes and returns where they go; Commit then
  // says how many of them arrived.
  char* Reserve(std::size_t size);
  void Commit(std::size_t size);

  // Takes the next line without its LF and without a CR directly before the
  // LF; false when no LF has arrived yet. Throws
  // EReadLnMaxLineLengthExceeded for a line longer than kMaxLineLength, as
  // soon as that many bytes have arrived without its end.
  bool TakeLine(std::string& line);

  bool Empty() const { return start_ == end_; }
  std::size_t Size() const { return end_ - start_; }
  void Clear();

 private:
  std::string data_;  // bytes [start_, end_) are unread; the rest is room
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace platform
