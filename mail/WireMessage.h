#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mail/LineSink.h"

namespace mail {

// A message written once before it is sent, where its size or its 8-bit
// bytes must be told ahead of the envelope. It holds the bytes the writer
// composed for this message (header, texts, part headers, boundaries; all
// stuffed already) and only a view of each attachment's shared base64,
// which is cut into its lines as it leaves: a large file costs no copy per
// message in flight, and the size is counted, not rendered. The views
// point into the message's parts: send it while they live.
class WireMessage : public LineSink {
 public:
  // The largest piece SendTo hands on.
  static constexpr std::size_t kChunkBytes = 64 * 1024;

  void WriteText(std::string_view bytes) override;
  void WriteBase64Lines(std::string_view base64) override;

  // The bytes between DATA and the closing ".", every line end and every
  // stuffed dot included, as they cross the connection.
  std::size_t Size() const { return size_; }
  // A byte of 0x80 or above is among them.
  bool HasEightBitBytes() const;
  // The bytes in order, as WriteText calls of at most kChunkBytes each.
  void SendTo(LineSink& sink) const;

 private:
  // The composed bytes up to `composedEnd`, then a shared base64.
  struct SharedPiece {
    std::size_t composedEnd;
    std::string_view base64;
  };
  std::string composed_;
  std::vector<SharedPiece> shared_;
  std::size_t size_ = 0;
};

}  // namespace mail
