/*
 * Maps each connection security choice to its settings keyword and standard port through one
 * table, so the lookups cannot disagree; Ssl, for example, gives "SSL" and 465.
 */
#include "app/ConnectionSettings.h"

#include "smtp/SmtpText.h"

namespace app {

namespace {

struct SecurityRow {
  Security security;
  std::string_view keyword;
  int port;
};

constexpr SecurityRow kSecurityRows[] = {
    {Security::None, "NONE", 25},
    {Security::StartTls, "STARTTLS", 587},
    {Security::Ssl, "SSL", 465},
};

const SecurityRow& RowOf(Security security) {
  for (const SecurityRow& row : kSecurityRows) {
    if (row.security == security) return row;
  }
  // A value outside the table falls back to the first row: None, "NONE" and port 25.
  return kSecurityRows[0];
}

}  // namespace

std::string_view SecurityKeyword(Security security) { return RowOf(security).keyword; }

std::optional<Security> SecurityFromKeyword(std::string_view keyword) {
  for (const SecurityRow& row : kSecurityRows) {
    // The keyword is trimmed first, so " SSL " finds Ssl; a word that matches no row gives
    // nullopt.
    if (smtp::text::SameText(smtp::text::Trim(keyword), row.keyword)) return row.security;
  }
  return std::nullopt;
}

int StandardPort(Security security) { return RowOf(security).port; }

}  // namespace app
