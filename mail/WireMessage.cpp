/*
 * Holds a composed message as its own bytes plus views of shared base64, counting its wire size as
 * it is written. WriteBase64Lines records where in the composed bytes each base64 falls. SendTo
 * replays the pieces in that order: the composed run, then the base64 cut into lines, all in
 * bounded chunks.
 */
#include "mail/WireMessage.h"

#include <algorithm>

namespace mail {

namespace {

constexpr std::size_t kBase64WireLine = kBase64LineLength + 2;

std::size_t Base64WireBytes(std::string_view base64) {
  // Each line, a short last one too, gains CR LF: a size of kBase64LineLength + 1 makes two lines
  // and adds 4 bytes.
  return base64.size() + (base64.size() + kBase64LineLength - 1) / kBase64LineLength * 2;
}

void SendComposed(LineSink& sink, std::string_view bytes) {
  // Chunks are cut by size alone, not at line ends; empty bytes send nothing.
  for (std::size_t at = 0; at < bytes.size(); at += WireMessage::kChunkBytes) {
    sink.WriteText(bytes.substr(at, WireMessage::kChunkBytes));
  }
}

// Whole lines to a chunk, so that the connection's buffer takes pieces of
// its own size and never the whole file.
void SendBase64(LineSink& sink, std::string_view base64, std::string& chunk) {
  constexpr std::size_t kLinesPerChunk = WireMessage::kChunkBytes / kBase64WireLine;
  std::size_t at = 0;
  while (at < base64.size()) {
    chunk.clear();
    for (std::size_t n = 0; n < kLinesPerChunk && at < base64.size(); ++n, at += kBase64LineLength) {
      chunk.append(base64.substr(at, kBase64LineLength));
      chunk.append("\r\n", 2);
    }
    sink.WriteText(chunk);
  }
}

}  // namespace

void WireMessage::WriteText(std::string_view bytes) {
  composed_.append(bytes);
  size_ += bytes.size();
}

void WireMessage::WriteBase64Lines(std::string_view base64) {
  if (base64.empty()) return;
  // The position is the composed size now, so SendTo places the base64 after all text written so
  // far; an empty one records no piece.
  shared_.push_back({composed_.size(), base64});
  size_ += Base64WireBytes(base64);
}

// Base64 is ASCII: only the composed bytes can hold 8-bit ones.
bool WireMessage::HasEightBitBytes() const {
  return std::any_of(composed_.begin(), composed_.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void WireMessage::SendTo(LineSink& sink) const {
  std::string chunk;
  if (!shared_.empty()) chunk.reserve(kChunkBytes);
  const std::string_view composed = composed_;
  std::size_t from = 0;
  for (const SharedPiece& piece : shared_) {
    SendComposed(sink, composed.substr(from, piece.composedEnd - from));
    SendBase64(sink, piece.base64, chunk);
    from = piece.composedEnd;
  }
  SendComposed(sink, composed.substr(from));
}

}  // namespace mail
