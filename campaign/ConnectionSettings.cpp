/*
 * Maps each Security choice to its Setup.ini keyword, its default port and the TLS mode given to
 * the SMTP client. All of these lookups read one table, so a choice's keyword, port and mode stay
 * in step.
 */
#include "campaign/ConnectionSettings.h"

#include "smtp/SmtpText.h"

namespace campaign {

namespace {

struct SecurityRow {
  Security security;
  std::string_view keyword;
  int port;
  smtp::TUseTLS useTls;
};

constexpr SecurityRow kSecurityRows[] = {
    {Security::None, "NONE", 25, smtp::TUseTLS::utNoTLSSupport},
    {Security::StartTls, "STARTTLS", 587, smtp::TUseTLS::utUseRequireTLS},
    {Security::Ssl, "SSL", 465, smtp::TUseTLS::utUseImplicitTLS},
};

const SecurityRow& RowOf(Security security) {
  for (const SecurityRow& row : kSecurityRows) {
    if (row.security == security) return row;
  }
  // A value outside the table, such as one cast from a stray integer, falls back to the first row:
  // None, port 25.
  return kSecurityRows[0];
}

}  // namespace

std::string_view SecurityKeyword(Security security) { return RowOf(security).keyword; }

std::optional<Security> SecurityFromKeyword(std::string_view keyword) {
  for (const SecurityRow& row : kSecurityRows) {
    // Surrounding blanks and letter case are ignored, so " ssl " gives Ssl.
    if (smtp::text::SameText(smtp::text::Trim(keyword), row.keyword)) return row.security;
  }
  return std::nullopt;
}

int StandardPort(Security security) { return RowOf(security).port; }

smtp::TUseTLS UseTlsOf(Security security) { return RowOf(security).useTls; }

}  // namespace campaign
