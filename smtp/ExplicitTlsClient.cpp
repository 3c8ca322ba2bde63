/*
 * Holds the TLS choice and the server's capability lines for the SMTP client, and starts the
 * handshake right after the TCP open when TLS is implicit. Capability lookups compare without
 * regard to case, and the handshake options carry the dialled host, the CA file and the pinned
 * fingerprint.
 */
#include "smtp/ExplicitTlsClient.h"

#include <algorithm>

#include "smtp/SmtpErrors.h"
#include "smtp/SmtpText.h"

namespace smtp {

void TExplicitTLSClient::SetUseTLS(TUseTLS value) {
  if (IsConnected()) throw ETLSClientCanNotSetWhileConnected();
  useTLS_ = value;
}

bool TExplicitTLSClient::HasCapability(std::string_view line) const {
  return std::any_of(capabilities_.begin(), capabilities_.end(),
                     [line](const std::string& c) { return text::SameText(c, line); });
}

const std::string* TExplicitTLSClient::FindCapability(std::string_view keyword) const {
  for (const std::string& line : capabilities_) {
    if (text::SameText(text::FirstWord(line), keyword)) return &line;
  }
  return nullptr;
}

bool TExplicitTLSClient::TlsActive() { return HasTransport() && Transport().TlsActive(); }

platform::TlsOptions TExplicitTLSClient::TlsOptionsForHost() const {
  platform::TlsOptions options;
  options.hostName = Host();
  options.caFile = tlsCaFile_;
  options.pinnedFingerprint = tlsPin_;
  return options;
}

void TExplicitTLSClient::ConnectToServer() {
  TTCPClient::ConnectToServer();
  if (useTLS_ != TUseTLS::utUseImplicitTLS) return;
  // On a failed handshake the open socket is closed before the failure goes on, so no half-set-up
  // connection is left behind.
  try {
    Transport().StartTls(TlsOptionsForHost());
  } catch (...) {
    Transport().Close();
    throw;
  }
}

}  // namespace smtp
