// Any text read as an address list, then written back and read again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mail/EmailAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mail::TEMailAddressList list;
  try {
    list.SetAddressListText(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const mail::EEmailParseError&) {
  }
  const std::string text = list.AddressListText();
  mail::TEMailAddressList again;
  try {
    again.SetAddressListText(text);
  } catch (const mail::EEmailParseError&) {
  }
  return 0;
}
