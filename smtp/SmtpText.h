#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AsciiText.h"

// Small byte-string helpers of the SMTP client; trimming and case follow
// the rules of platform/AsciiText.h.
namespace smtp::text {

using platform::ascii::SameText;
using platform::ascii::Trim;
using platform::ascii::UpperCase;

// A whole decimal integer with an optional sign that fits in 32 bits.
std::optional<int> ToInt(std::string_view s);
// The text up to the first blank, or all of it.
std::string_view FirstWord(std::string_view s);
// Lines joined with CR LF after each, as a multi-line text.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace smtp::text
