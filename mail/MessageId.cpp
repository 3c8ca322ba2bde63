/*
 * Builds "<stamp.random@domain>" identifiers. NewMessageId asks IdentifierDomain for the domain of
 * the sender's address, then of the local host name behind an added "@", and falls back to a fixed
 * name when neither passes. The stamp is the local clock's date and time to the second, a dot,
 * then 64 bits from a per-thread engine printed as 16 hex digits.
 */
#include "mail/MessageId.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/HostName.h"
#include "platform/System.h"

namespace mail {

namespace {

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

std::uint64_t RandomBits() {
  // Seeded once per thread from the operating system: the clock alone
  // would repeat in two programs started in the same second.
  thread_local std::mt19937_64 engine{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                                      std::random_device{}()};
  return engine();
}

}  // namespace

std::string IdentifierDomain(std::string_view address) {
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos) return {};
  std::string_view domain = address.substr(at + 1);
  while (!domain.empty() && (domain.back() == '>' || domain.back() == ' ')) domain.remove_suffix(1);
  // A domain that is empty, starts or ends with a dot, or holds any other byte is refused, and the
  // caller tries its next source.
  if (domain.empty() || domain.front() == '.' || domain.back() == '.' ||
      !std::all_of(domain.begin(), domain.end(), IsHostChar)) {
    return {};
  }
  return std::string(domain);
}

std::string NewMessageId(std::string_view fromAddress) {
  std::string domain = IdentifierDomain(fromAddress);
  // The host name gets a leading "@" so it passes the same check as an address.
  if (domain.empty()) domain = IdentifierDomain("@" + platform::LocalHostName());
  if (domain.empty()) domain = "localhost.localdomain";
  const platform::LocalDateTime now = platform::System::Clock().Now();
  char stamp[64];
  // With a four-digit year this prints 14 digits, a dot and 16 hex digits, 31 characters in all,
  // well inside the 64-byte buffer.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d.%016llx", now.year, now.month, now.day, now.hour,
                now.minute, now.second, static_cast<unsigned long long>(RandomBits()));
  return "<" + std::string(stamp) + "@" + domain + ">";
}

}  // namespace mail
