/*
 * Keeps unread bytes in one string between start_ and end_: Reserve and Commit, or Append, add at
 * end_, and TakeLine consumes from start_.
 */
#include "platform/ReceiveBuffer.h"

#include <cstring>

#include "platform/TransportErrors.h"

namespace platform {

void ReceiveBuffer::Append(std::string_view bytes) {
  std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
  Commit(bytes.size());
}

char* ReceiveBuffer::Reserve(std::size_t size) {
  // The unread part moves to the front only once at least half is consumed, so a move never copies
  // more than was taken; e.g. start_ 10 and end_ 16 move 6 bytes.
  if (start_ > 0 && start_ >= end_ / 2) {
    std::memmove(data_.data(), data_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (data_.size() < end_ + size) data_.resize(end_ + size);
  return data_.data() + end_;
}

void ReceiveBuffer::Commit(std::size_t size) { end_ += size; }

bool ReceiveBuffer::TakeLine(std::string& line) {
  const char* begin = data_.data() + start_;
  const std::size_t available = end_ - start_;
  const void* lf = std::memchr(begin, '\n', available);
  if (lf == nullptr) {
    // One byte more may still be the CR of a line of the longest length.
    if (available > kMaxLineLength + 1) throw EReadLnMaxLineLengthExceeded();
    return false;
  }
  const std::size_t terminated = static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
  const std::size_t length = terminated > 0 && begin[terminated - 1] == '\r' ? terminated - 1 : terminated;
  if (length > kMaxLineLength) throw EReadLnMaxLineLengthExceeded();
  line.assign(begin, length);
  start_ += terminated + 1;
  // An emptied buffer rewinds to zero, so the next Reserve needs no move.
  if (start_ == end_) start_ = end_ = 0;
  return true;
}

void ReceiveBuffer::Clear() { start_ = end_ = 0; }

}  // namespace platform
