#include "smtp/ExplicitTlsClient.h"

#include <algorithm>

#include "smtp/SmtpErrors.h"
#include "smtp/SmtpText.h"

namespace smtp {

void TExplicitTLSClient::SetUseTLS(TUseTLS value) {
  if (IsConnected()) throw ETLSClientCanNotSetWhileConnected();
  if (value != TUseTLS::utNoTLSSupport) throw ETLSClientSSLIOHandlerRequred();
  useTLS_ = value;
}

bool TExplicitTLSClient::HasCapability(std::string_view line) const {
  return std::any_of(capabilities_.begin(), capabilities_.end(),
                     [line](const std::string& c) { return text::SameText(c, line); });
}

}  // namespace smtp
