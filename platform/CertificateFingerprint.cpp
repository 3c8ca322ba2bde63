/*
 * Formats and normalizes SHA-256 fingerprints: NormalizeFingerprint parses loose text into 32
 * bytes and hands them to FormatFingerprint, so every accepted input comes out in the one stored
 * form.
 */
#include "platform/CertificateFingerprint.h"

#include "platform/AsciiText.h"

namespace platform {

namespace {

constexpr std::string_view kPrefix = "SHA256:";
constexpr std::size_t kDigestSize = 32;

// Either letter case is accepted; -1 marks a character that is not a hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char upper = ascii::Upper(c);
  if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
  return -1;
}

}  // namespace

std::string FormatFingerprint(const unsigned char* digest, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(kPrefix);
  for (std::size_t i = 0; i < size; ++i) {
    // Colons go only between bytes: the bytes AB and 01 give "SHA256:AB:01".
    if (i > 0) text += ':';
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 0x0f];
  }
  return text;
}

std::string NormalizeFingerprint(std::string_view text) {
  text = ascii::Trim(text);
  if (ascii::StartsWithText(text, kPrefix)) text.remove_prefix(kPrefix.size());
  unsigned char digest[kDigestSize];
  std::size_t nibbles = 0;
  for (const char c : text) {
    if (c == ':' || ascii::IsBlank(c)) continue;
    const int value = HexValue(c);
    // A 65th digit rejects the text at once, before anything is written past digest.
    if (value < 0 || nibbles == kDigestSize * 2) return {};
    // An even count starts a byte with the digit as its high half and the next digit fills the low
    // half, so "a" then "b" gives 0xAB.
    if (nibbles % 2 == 0) {
      digest[nibbles / 2] = static_cast<unsigned char>(value << 4);
    } else {
      digest[nibbles / 2] = static_cast<unsigned char>(digest[nibbles / 2] | value);
    }
    ++nibbles;
  }
  // Fewer than 64 digits, empty text included, gives an empty string.
  if (nibbles != kDigestSize * 2) return {};
  return FormatFingerprint(digest, kDigestSize);
}

}  // namespace platform
