#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "smtp/ExplicitTlsClient.h"

namespace campaign {

// How the connection to the SMTP server is protected.
enum class Security {
  None,      // 无: plain SMTP, port 25 by default
  StartTls,  // STARTTLS after EHLO, port 587
  Ssl,       // SSL/TLS from the first byte, port 465
};

// The value of SECURITY in Setup.ini: "NONE", "STARTTLS", "SSL".
std::string_view SecurityKeyword(Security security);
// Any case; nothing for an unknown word.
std::optional<Security> SecurityFromKeyword(std::string_view keyword);
// The port each choice proposes.
int StandardPort(Security security);
// What the SMTP client is told: 无 stays plain unless a password would
// cross in the clear; a STARTTLS chosen by the user is required, never
// silently dropped; SSL/TLS speaks TLS from the first byte.
smtp::TUseTLS UseTlsOf(Security security);

// Everything on the settings tab as plain values, taken at one moment, for
// work that must not touch widgets (a campaign run on another thread).
// Texts are code page bytes, as every text behind the window.
struct ConnectionSettings {
  std::string host;                    // without a port: "host:port" is split
  int port = 25;
  Security security = Security::None;
  std::string user;
  std::string password;
  std::string email;
  std::string senderName;
  std::string heloName;                // empty: chosen automatically
};

}  // namespace campaign
