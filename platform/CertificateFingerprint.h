#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// A certificate's SHA-256 fingerprint as the program shows and stores it:
// "SHA256:" and the 32 bytes in upper-case hex, separated by colons, as
// `openssl x509 -fingerprint -sha256` prints them after its own prefix.
std::string FormatFingerprint(const unsigned char* digest, std::size_t size);

// The shown form of a fingerprint a person typed, pasted or stored: with or
// without "SHA256:", hex digits in either case, with colons, blanks or
// nothing between them. Empty when the text is not 32 bytes of hex.
std::string NormalizeFingerprint(std::string_view text);

}  // namespace platform
