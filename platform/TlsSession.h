#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Transport.h"

namespace platform {

// TLS over a connected socket that stays owned by the caller. OpenSSL is
// held behind this class so that nothing above platform/ sees it.
//
// Every call takes the socket's bytes without blocking and waits in poll()
// beside `wakeFd`, against one deadline for the whole call: OpenSSL reads
// a record or a handshake message in as many receives as the peer cares to
// split it into, so a limit per receive would let a peer that sends a byte
// now and then hold the connection for ever. `wakeFd` readable (the
// transport was interrupted) fails the call at once as ESocketError
// ECONNABORTED.
class TlsSession {
 public:
  using Deadline = Transport::Deadline;

  // Handshakes by the deadline, checking the certificate chain and the
  // host name unless options.verify is off; a chain that fails only for
  // want of a trusted issuer passes when its leaf has the pinned
  // fingerprint. Throws ETlsError naming the reason (with the certificate
  // when its checks failed), or EReadTimeout.
  TlsSession(int fd, int wakeFd, const TlsOptions& options, Deadline deadline);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Bytes read into `into`: more than 0 when some arrived, 0 when the peer
  // closed, -1 when none are there yet (without `wait`), or when the
  // deadline passed (with it). ESocketError on a failure.
  long Read(char* into, std::size_t size, bool wait, Deadline deadline);
  // Sends all of it by the deadline; ESocketError on a failure, ETIMEDOUT
  // when the deadline passed.
  void Write(const char* bytes, std::size_t size, Deadline deadline);
  // Says goodbye to the peer without waiting for its answer.
  void Shutdown() noexcept;

  // The bytes a client opens a TLS handshake with, for asking a port
  // whether its server speaks TLS first.
  static std::string ClientHello(const std::string& hostName);
  // The first bytes a server sent begin a TLS record (a handshake message
  // or an alert).
  static bool BeginsTlsRecord(std::string_view bytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The trust a session gives a pinned fingerprint, for a TLS client of
// another library that lets its caller set up the OpenSSL context
// (libcurl's CURLOPT_SSL_CTX_FUNCTION; `opensslContext` is its SSL_CTX*):
// a chain that fails only for want of a trusted issuer passes when its
// leaf has this fingerprint, which the context keeps. Dates and names
// count as always. A text that is no fingerprint changes nothing.
void TrustPinnedCertificate(void* opensslContext, std::string_view fingerprint);

}  // namespace platform
