#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/Transport.h"
#include "smtp/TcpClient.h"

namespace smtp {

// utNoTLSSupport: plain, unless a password is about to be sent and the
// server offers STARTTLS; utUseImplicitTLS: TLS from the first byte;
// utUseExplicitTLS: STARTTLS when offered; utUseRequireTLS: STARTTLS, and
// no session without it.
enum class TUseTLS { utNoTLSSupport, utUseImplicitTLS, utUseRequireTLS, utUseExplicitTLS };

// A client that can switch to TLS and keeps the server's capability lines.
class TExplicitTLSClient : public TTCPClient {
 public:
  TUseTLS UseTLS() const { return useTLS_; }
  // Fails while connected.
  void SetUseTLS(TUseTLS value);

  // A file of trusted CA certificates (PEM) in place of the system's store;
  // empty uses the system's store.
  const std::string& TlsCaFile() const { return tlsCaFile_; }
  void SetTlsCaFile(std::string path) { tlsCaFile_ = std::move(path); }
  // The SHA-256 fingerprint of a server certificate the user chose to
  // trust though no trusted issuer vouches for it (platform::TlsOptions);
  // empty trusts none.
  const std::string& TlsPinnedFingerprint() const { return tlsPin_; }
  void SetTlsPinnedFingerprint(std::string fingerprint) { tlsPin_ = std::move(fingerprint); }

  // The lines of the last EHLO reply after its first.
  std::vector<std::string>& Capabilities() { return capabilities_; }
  const std::vector<std::string>& Capabilities() const { return capabilities_; }
  // A whole line, compared without regard to case.
  bool HasCapability(std::string_view line) const;
  // The first word of a line, compared without regard to case ("SIZE" for
  // "SIZE 10240000"); the rest of that line, or nothing.
  const std::string* FindCapability(std::string_view keyword) const;

  // The connection is encrypted.
  bool TlsActive();

  // Opens, and with implicit TLS handshakes before anything is read.
  void ConnectToServer() override;

 protected:
  using TTCPClient::TTCPClient;
  // What the handshake checks: the server's name as it was dialled.
  platform::TlsOptions TlsOptionsForHost() const;
  // For the couplings of the EHLO setting.
  void ResetTLSChoice() { useTLS_ = TUseTLS::utNoTLSSupport; }

 private:
  TUseTLS useTLS_ = TUseTLS::utNoTLSSupport;
  std::string tlsCaFile_;
  std::string tlsPin_;
  std::vector<std::string> capabilities_;
};

}  // namespace smtp
