/*
 * Parses integers, takes a first word and joins reply lines.
 */
#include "smtp/SmtpText.h"

#include <charconv>

namespace smtp::text {

std::optional<int> ToInt(std::string_view s) {
  // The sign is stripped by hand because std::from_chars takes no leading '+'; "+-5" is refused.
  // Trailing bytes ("12a") or overflow give nullopt.
  const bool plus = !s.empty() && s.front() == '+';
  if (plus) s.remove_prefix(1);
  if (s.empty() || (plus && s.front() == '-')) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::string_view FirstWord(std::string_view s) { return s.substr(0, s.find(' ')); }

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace smtp::text
