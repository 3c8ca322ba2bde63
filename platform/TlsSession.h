#pragma once
#include <cstddef>
#include <memory>

#include "platform/Transport.h"

namespace platform {

// TLS over a connected socket that stays owned by the caller. OpenSSL is
// held behind this class so that nothing above platform/ sees it.
class TlsSession {
 public:
  // Handshakes, checking the certificate chain and the host name unless
  // options.verify is off. Throws ETlsError naming the reason, or
  // EReadTimeout when the socket's receive limit passes first.
  TlsSession(int fd, const TlsOptions& options);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Bytes read into `into`: more than 0 when some arrived, 0 when the peer
  // closed, -1 when none are there yet (without `wait`), or when the
  // socket's receive limit passed (with it). ESocketError on a failure.
  long Read(char* into, std::size_t size, bool wait);
  // Sends all of it; ESocketError on a failure, ETIMEDOUT when the
  // socket's send limit passed.
  void Write(const char* bytes, std::size_t size);
  // Says goodbye to the peer without waiting for its answer.
  void Shutdown() noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
