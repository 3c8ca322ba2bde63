// Any text as a line or a cell of addresses: split into entries whose
// addresses lie within the text, or refused with a Chinese sentence; a text
// with nothing to split at is the one entry it is.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "platform/AsciiText.h"
#include "recipients/AddressCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<recipients::AddressEntry> entries;
  const char* reason = recipients::SplitAddressText(text, entries);
  if (reason != nullptr) {
    fuzz::Require(static_cast<unsigned char>(reason[0]) >= 0x80);
    return 0;
  }
  for (const recipients::AddressEntry& entry : entries) {
    fuzz::Require(entry.address.data() >= text.data());
    fuzz::Require(entry.address.data() + entry.address.size() <= text.data() + text.size());
  }
  const std::string_view trimmed = platform::ascii::Trim(text);
  if (!trimmed.empty() && recipients::IsPlainAddressText(trimmed)) {
    std::vector<recipients::AddressEntry> one;
    fuzz::Require(recipients::SplitAddressText(trimmed, one) == nullptr);
    fuzz::Require(one.size() == 1 && one[0].address == trimmed && one[0].name.empty());
  }
  return 0;
}
