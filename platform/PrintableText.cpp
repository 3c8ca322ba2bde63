#include "platform/PrintableText.h"

#include "platform/System.h"

namespace platform {

namespace {

bool IsUtf8C1(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) == 0xC2 && at + 1 < bytes.size() &&
         static_cast<unsigned char>(bytes[at + 1]) >= 0x80 && static_cast<unsigned char>(bytes[at + 1]) <= 0x9F;
}

// Bytes that are valid UTF-8 from start to end: a server's reply, the
// client's own words. In a double-byte code page such text is read as
// UTF-8 when it is valid, so its C1 controls count.
bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::string PrintableText(std::string_view bytes) {
  const bool latin1 = System::AnsiCodePage().kind() == CodePage::Kind::Latin1;
  const bool utf8 = !latin1 && IsValidUtf8(bytes);
  std::string printable;
  printable.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\t' || byte == '\r' || byte == '\n') {
      printable += ' ';
    } else if (byte < 0x20 || byte == 0x7F || (latin1 && byte >= 0x80 && byte <= 0x9F)) {
      continue;
    } else if (utf8 && IsUtf8C1(bytes, i)) {
      ++i;
    } else {
      printable += static_cast<char>(byte);
    }
  }
  return printable;
}

}  // namespace platform
