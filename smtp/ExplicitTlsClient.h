#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "smtp/TcpClient.h"

namespace smtp {

enum class TUseTLS { utNoTLSSupport, utUseImplicitTLS, utUseRequireTLS, utUseExplicitTLS };

// A client that could switch to TLS and keeps the server's capability
// lines. Our transport has no TLS, so UseTLS stays utNoTLSSupport.
class TExplicitTLSClient : public TTCPClient {
 public:
  TUseTLS UseTLS() const { return useTLS_; }
  // Fails while connected, and for any value but utNoTLSSupport.
  void SetUseTLS(TUseTLS value);

  // The lines of the last EHLO reply after its first.
  std::vector<std::string>& Capabilities() { return capabilities_; }
  const std::vector<std::string>& Capabilities() const { return capabilities_; }
  // A whole line, compared without regard to case.
  bool HasCapability(std::string_view line) const;

 protected:
  using TTCPClient::TTCPClient;
  // Whether the transport could start TLS; never on this transport.
  bool CanStartTLS() const { return false; }
  // For the couplings of the EHLO setting, which never meet a TLS value
  // here but keep the settings consistent.
  void ResetTLSChoice() { useTLS_ = TUseTLS::utNoTLSSupport; }

 private:
  TUseTLS useTLS_ = TUseTLS::utNoTLSSupport;
  std::vector<std::string> capabilities_;
};

}  // namespace smtp
