#pragma once
#include <string>
#include <string_view>

namespace campaign {

// The personalisation token of a message body, matched byte for byte.
inline constexpr std::string_view kMailToken = "<%mail%>";

// The body with every token replaced by the address, left to right. The
// inserted address is never scanned again, so an address that itself holds
// the token goes in once, verbatim.
std::string ReplaceMailToken(std::string_view body, std::string_view address);

}  // namespace campaign
