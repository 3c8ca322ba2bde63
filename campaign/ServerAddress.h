#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace campaign {

// The server field read as a host and, when written "host:port", a port.
struct ServerAddress {
  std::string host;
  std::optional<int> port;
  // Empty when the text is understood; else what is wrong, in Chinese (UTF-8).
  std::string error;

  bool Ok() const { return error.empty(); }
};

// "smtp.qq.com", "smtp.qq.com:465", "192.0.2.1:25", "[::1]:587", "[::1]" and
// a bare IPv6 address ("::1", more than one colon and no brackets: all host).
// Blanks around the text are ignored; a port must be 1 to 65535.
ServerAddress ParseServerAddress(std::string_view text);

}  // namespace campaign
