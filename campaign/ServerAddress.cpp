/*
 * Splits the server field into a host and an optional port, or gives a Chinese sentence saying
 * what is wrong. Text in brackets is a host that may be followed by ":port" after "]". Otherwise
 * exactly one colon separates host and port, and text with no colon or with several colons is all
 * host.
 */
#include "campaign/ServerAddress.h"

#include <algorithm>

#include "smtp/SmtpText.h"

namespace campaign {

namespace {

ServerAddress Failed(std::string error) { return {std::string(), std::nullopt, std::move(error)}; }

// At most five digits are accepted, so the conversion cannot overflow before the range test; "0"
// and "65536" still fail that test.
std::optional<int> PortNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    return std::nullopt;
  }
  const int port = *smtp::text::ToInt(digits);
  return port >= 1 && port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

// host is already split off; rest is what follows it ("" or ":port").
ServerAddress WithPort(std::string_view host, std::string_view rest) {
  if (host.empty()) return Failed("缺少服务器地址，请写成“服务器:端口”，例如 smtp.qq.com:465。");
  if (rest.empty()) return {std::string(host), std::nullopt, {}};
  // A remainder that does not start with a colon can only follow "]", as in "[::1]x"; the
  // unbracketed path always passes text that begins at its colon.
  if (rest.front() != ':') return Failed("服务器地址“]”之后只能是“:端口”。");
  const std::string_view digits = rest.substr(1);
  if (digits.empty()) return Failed("冒号后缺少端口号，请写成“服务器:端口”，例如 smtp.qq.com:465。");
  const std::optional<int> port = PortNumber(digits);
  if (!port) {
    // The text may be in any encoding; the sentence is UTF-8.
    std::string shown(digits);
    std::replace_if(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }, '?');
    return Failed("端口“" + shown + "”无效：端口应是 1 到 65535 之间的数字。");
  }
  return {std::string(host), port, {}};
}

}  // namespace

ServerAddress ParseServerAddress(std::string_view text) {
  text = smtp::text::Trim(text);
  // Blank text gives a default ServerAddress with an empty host and no error, so callers must
  // check the host themselves.
  if (text.empty()) return {};
  if (text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return Failed("IPv6 地址缺少“]”，请写成 [地址]:端口，例如 [::1]:587。");
    // "[::1]:587" gives host "::1" and rest ":587"; "[]" reaches WithPort with an empty host and
    // fails.
    return WithPort(text.substr(1, close - 1), text.substr(close + 1));
  }
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
    return {std::string(text), std::nullopt, {}};  // a name, or a bare IPv6 address
  }
  return WithPort(text.substr(0, colon), text.substr(colon));
}

}  // namespace campaign
