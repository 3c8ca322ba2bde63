/*
 * Picks the EHLO/HELO name and builds address literals, so a host without a fully qualified name
 * can still greet with its own connection's address.
 */
#include "smtp/GreetingName.h"

#include "smtp/SmtpText.h"

namespace smtp {

std::string AddressLiteral(std::string_view address) {
  constexpr std::string_view kMappedV4 = "::ffff:";
  if (address.size() > kMappedV4.size() && text::SameText(address.substr(0, kMappedV4.size()), kMappedV4) &&
      address.find('.') != std::string_view::npos) {
    address.remove_prefix(kMappedV4.size());
  }
  if (address.find(':') != std::string_view::npos) return "[IPv6:" + std::string(address) + "]";
  return "[" + std::string(address) + "]";
}

std::string GreetingName(std::string_view heloName, std::string_view hostName, std::string_view localAddress) {
  if (!heloName.empty()) return std::string(heloName);
  const std::size_t dot = hostName.find('.');
  // A dot at either end alone ("vm.", ".local") makes no domain.
  if (dot != std::string_view::npos && dot > 0 && dot + 1 < hostName.size()) return std::string(hostName);
  if (!localAddress.empty()) return AddressLiteral(localAddress);
  return std::string(hostName);
}

}  // namespace smtp
