#pragma once
#include <string>
#include <string_view>

namespace mail {

// Standard alphabet with "=" padding, no line breaks.
std::string EncodeBase64(std::string_view bytes);
// Skips whitespace; throws EMailException on a byte outside the alphabet,
// misplaced padding or a truncated group.
std::string DecodeBase64(std::string_view text);

}  // namespace mail
