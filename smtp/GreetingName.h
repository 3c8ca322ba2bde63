#pragma once
#include <string>
#include <string_view>

namespace smtp {

// The name the client gives in EHLO and HELO: the name set for it; else
// the host's name when it is fully qualified (holds a dot); else the
// address literal of the connection's own end ("[192.0.2.10]",
// "[IPv6:2001:db8::1]"), which strict servers accept where a bare machine
// name is refused; else the bare host name.
std::string GreetingName(std::string_view heloName, std::string_view hostName, std::string_view localAddress);

// An address as an address literal; an IPv4 address reached over IPv6
// ("::ffff:192.0.2.10") is named as the IPv4 address it is.
std::string AddressLiteral(std::string_view address);

}  // namespace smtp
