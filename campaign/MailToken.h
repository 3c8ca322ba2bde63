#pragma once
#include <string>
#include <string_view>

namespace campaign {

// The personalisation token of a message body, matched byte for byte.
inline constexpr std::string_view kMailToken = "<%mail%>";

// Where the reader's own unsubscribe link goes: replaced per row by the web
// address given for unsubscribing (one-click, with the row's token), or by a
// mailto to the sender whose subject carries the token.
inline constexpr std::string_view kUnsubscribeToken = "<%unsubscribe%>";

// The body with every token replaced by the address, left to right. The
// inserted address is never scanned again, so an address that itself holds
// the token goes in once, verbatim.
std::string ReplaceMailToken(std::string_view body, std::string_view address);
// The same for the unsubscribe token and the row's link.
std::string ReplaceUnsubscribeToken(std::string_view body, std::string_view link);

}  // namespace campaign
