#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/ReceiveBuffer.h"
#include "platform/Transport.h"

namespace platform {

class TlsSession;

// The transport over a POSIX TCP socket, with TLS through OpenSSL once
// StartTls has run. In the clear it blocks, and the read limit becomes the
// socket's own receive and send limits, so a read costs no poll() of its
// own. Under TLS nothing blocks: TlsSession waits in poll() against one
// deadline for a whole handshake, read or write. A send that runs out of
// time drops the connection: part of a command may have left, and nothing
// said after it could be understood. Interrupt wakes every wait: the
// connect and everything under TLS wait in poll() beside a wake-up
// descriptor, and a plain socket's reads and writes end when it is shut
// down.
class TcpTransport : public Transport {
 public:
  TcpTransport();
  ~TcpTransport() override;
  TcpTransport(const TcpTransport&) = delete;
  TcpTransport& operator=(const TcpTransport&) = delete;

  void Open(const std::string& host, int port, int connectTimeoutMs, IPVersion version) override;
  void Close() override;
  void Interrupt() noexcept override;

  // A server that sends nothing for that long fails the read at once; a
  // send that cannot go on for that long fails as ESocketError ETIMEDOUT
  // and drops the connection. Under TLS the limit bounds a whole
  // handshake, record or write.
  void SetReadTimeout(int milliseconds) override;
  int ReadTimeout() const override { return readTimeoutMs_; }

  bool IsOpen() const override { return fd_ >= 0; }
  bool Connected() override;
  bool HasUnreadBytes() const override { return !input_.Empty(); }

  void Write(std::string_view bytes) override;
  void WriteLine(std::string_view line) override;

  void BeginBatch() override { ++batchDepth_; }
  void EndBatch() override;
  void AbandonBatch() noexcept override;
  void BeginBuffering() override { buffering_ = true; }
  void EndBuffering() noexcept override { buffering_ = false; }

  std::string ReadLnUntil(Deadline deadline) override;

  void StartTls(const TlsOptions& options) override;
  bool TlsActive() const override { return tls_ != nullptr; }
  bool PeerExpectsTls(Deadline deadline) override;
  std::string LocalAddress() const override;

  std::size_t SendCalls() const override { return sendCalls_; }

 private:
  static constexpr std::size_t kBufferedFlushSize = 64 * 1024;
  static constexpr std::size_t kMaxProbeBytes = 1024 * 1024;
  static constexpr std::size_t kReceiveChunk = 64 * 1024;

  bool Collecting() const { return batchDepth_ > 0 || buffering_; }
  void RequireOpen() const;
  void SendPending();
  void SendAll(const char* data, std::size_t size);
  // Takes in bytes: with `wait`, waiting until the deadline at most
  // (EReadTimeout after that); without, only what has already arrived.
  // True when bytes came; a peer's close is noted (NoteClosedByPeer), not
  // thrown: every connection that carried QUIT ends so, and unwinding an
  // exception costs more than the rest of a probe.
  bool Receive(bool wait, Deadline deadline);
  // Bytes into `into`: > 0 arrived, 0 peer closed, -1 nothing (yet).
  long ReceiveSome(char* into, std::size_t size, bool wait, Deadline deadline);
  // Lets the socket's next wait last until the deadline, touching the
  // socket only when the limit it has would end the wait too late by more
  // than a little, or has already ended one wait too early.
  void LimitWaitTo(Deadline deadline);
  void SetReceiveLimit(int milliseconds);
  // Drops the socket and TLS, keeping whatever was received.
  void DropSocket() noexcept;
  // The peer closed its side: the socket goes, what it sent stays readable.
  void NoteClosedByPeer() noexcept;

  // The connected socket once the interrupt has had its chance at it:
  // throws when the interrupt came first.
  void Adopt(int fd);

  std::string host_;  // as dialled, for the SNI of a probe
  std::mutex fdMutex_;  // guards fd_ against Interrupt from another thread
  int fd_ = -1;
  int wakeFd_ = -1;  // readable once Interrupt has run
  std::atomic<bool> interrupted_{false};
  bool closedByPeer_ = false;
  int readTimeoutMs_ = 0;
  int receiveLimitMs_ = 0;  // what the socket's receive limit is now; 0 none
  bool limitRanOut_ = false;  // the last wait ended on the socket's limit
  int batchDepth_ = 0;
  bool buffering_ = false;
  std::string pending_;
  ReceiveBuffer input_;
  std::unique_ptr<TlsSession> tls_;
  std::size_t sendCalls_ = 0;
};

}  // namespace platform
