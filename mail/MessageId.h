#pragma once
#include <string>
#include <string_view>

namespace mail {

// A new "<local-time.random@domain>" identifier: the time of the local
// clock to the second and 64 random bits, so two messages never share one.
// The domain is that of the sender's address, or the host name when the
// address has none that can stand in an identifier.
std::string NewMessageId(std::string_view fromAddress);

// The domain of an address when it is a plain host name (letters, digits,
// "-" and "."), else "".
std::string IdentifierDomain(std::string_view address);

}  // namespace mail
