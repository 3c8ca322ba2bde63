#pragma once
#include <string>
#include <string_view>

namespace mail {

// The ASCII form of a domain as the envelope and the header carry it: an
// ASCII domain comes back as it is, an internationalised one (UTF-8) as its
// IDNA 2008 "xn--" labels. False when the text cannot be such a domain.
bool AsciiDomain(std::string_view utf8Domain, std::string& ascii);

// Whether every byte is ASCII.
bool IsAscii(std::string_view bytes);

}  // namespace mail
