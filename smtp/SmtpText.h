#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small byte-string helpers with the rules the SMTP client needs: trimming
// removes every byte of 32 or below, case is folded for ASCII letters only
// (the other bytes may be halves of double-byte characters).
namespace smtp::text {

std::string_view Trim(std::string_view s);
// A whole decimal integer with an optional sign that fits in 32 bits.
std::optional<int> ToInt(std::string_view s);
std::string UpperCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
// The text up to the first blank, or all of it.
std::string_view FirstWord(std::string_view s);
// Lines joined with CR LF after each, as a multi-line text.
std::string JoinLines(const std::vector<std::string>& lines);
// Splits at CR LF, CR or LF; a final break makes no extra line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace smtp::text
