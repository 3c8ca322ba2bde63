// Any value encoded with any letter, transfer mode and code page. Unless
// the letter asks for no encoding, what comes out must be printable ASCII
// and whitespace only, whatever went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "mail/HeaderEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const unsigned char settings = input.TakeByte();
  platform::ScopedSystem system(fuzz::PickLanguage(settings));
  static constexpr char kLetters[] = {'B', 'Q', '8'};
  const char letter = kLetters[(settings >> 2) % 3];
  const mail::TTransfer transfer = (settings & 0x10) ? mail::TTransfer::iso2022jp : mail::TTransfer::bit8;
  const std::string_view specials = (settings & 0x20) ? mail::AddressSpecials : std::string_view();
  const std::string_view charset = (settings & 0x40) ? input.TakeField() : std::string_view("GB2312");
  const std::string out = mail::EncodeHeaderValue(input.Rest(), specials, letter, transfer, charset);
  (void)mail::ContainsEncodedWord(input.Rest());
  if (letter == '8' || charset.find_first_of(std::string_view("\0\t\n\r", 4)) != std::string_view::npos) return 0;
  for (unsigned char c : charset) {
    if (c < 0x20 || c >= 0x7F) return 0;
  }
  for (unsigned char c : out) {
    const bool whitespace = c == '\t' || c == '\n' || c == '\r' || c == ' ';
    if (!whitespace && (c < 0x20 || c >= 0x7F)) std::abort();
  }
  return 0;
}
