#pragma once
// What the tests against real TLS servers share: the test CA's files, a
// client set up for a real server, and catching the TLS error.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/TransportErrors.h"
#include "smtp/Smtp.h"

namespace smtptest {

// A file of the test CA's set, made by the build (make_test_certs.sh).
inline std::string CertFile(const std::string& name) { return std::string(BULKMAIL_TEST_CERTS_DIR) + "/" + name; }

// Points the client at a real server on loopback that trusts only the test
// CA; time limits long enough for a loaded machine's handshakes, short
// enough that a broken exchange fails instead of hanging.
inline void UseRealServer(smtp::TSMTP& client, const std::string& host, int port, smtp::TUseTLS security) {
  client.SetHost(host);
  client.SetPort(port);
  client.SetUseTLS(security);
  client.SetTlsCaFile(CertFile("ca.pem"));
  client.SetConnectTimeout(20000);
  client.SetReadTimeout(20000);
}

// The message text as a server hands it on: the writer's stuffed dot at the
// start of a line taken off again.
inline std::string AsReceived(const std::string& wire) {
  std::string out;
  std::size_t start = 0;
  while (start < wire.size()) {
    std::size_t end = wire.find("\r\n", start);
    end = end == std::string::npos ? wire.size() : end + 2;
    const bool stuffed = wire.compare(start, 2, "..") == 0;
    out.append(wire, start + (stuffed ? 1 : 0), end - start - (stuffed ? 1 : 0));
    start = end;
  }
  return out;
}

// Runs `action` and gives the TLS error it raised; fails the test when it
// raised nothing or something else.
template <typename Action>
platform::ETlsError TlsErrorOf(Action&& action) {
  try {
    action();
  } catch (const platform::ETlsError& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not a TLS error: " << e.what();
    return platform::ETlsError(platform::TlsFailure::kHandshake, "");
  }
  ADD_FAILURE() << "no TLS error";
  return platform::ETlsError(platform::TlsFailure::kHandshake, "");
}

}  // namespace smtptest
