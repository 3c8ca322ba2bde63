// Any text read as one address: only the parse error may escape, and an
// item read without error always gives a text form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mail/EmailAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mail::TEMailAddressItem item;
  try {
    item.SetText(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const mail::EEmailParseError&) {
  }
  (void)item.Text();
  (void)item.User();
  (void)item.Domain();
  return 0;
}
