#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class IPVersion { IPv4, IPv6 };

// What a switch to TLS checks. The host name goes out as SNI and must be
// named by the server's certificate; without a CA file the system's store
// decides which issuers are trusted. A pinned fingerprint (SHA-256, in any
// form NormalizeFingerprint reads) is a certificate the user has looked
// at and trusted: a chain that no trusted issuer vouches for passes when
// its leaf is that one, and fails as kCertificateChanged when it is
// another. Dates and the host name are checked all the same.
struct TlsOptions {
  std::string hostName;
  std::string caFile;
  std::string pinnedFingerprint;
  bool verify = true;
};

// A client connection for one thread that writes bytes and reads lines.
// Lines written are their bytes and CR LF; lines read end at LF, with a CR
// before it removed. Every failure is one of the exceptions of
// platform/TransportErrors.h. The SMTP client talks only to this, so tests
// can put a scripted peer in place of the network.
class Transport {
 public:
  using Clock = std::chrono::steady_clock;
  using Deadline = Clock::time_point;
  // A deadline that never passes.
  static constexpr Deadline kNoDeadline = Deadline::max();

  virtual ~Transport() = default;

  // Resolves the host and connects. A connect limit of 0 waits as long as
  // the operating system lets it. EAlreadyConnected while a connection is
  // held and not closed by the peer; bytes left unread from an earlier
  // connection are dropped.
  virtual void Open(const std::string& host, int port, int connectTimeoutMs, IPVersion version) = 0;
  // Drops the connection, whatever was still unread and whatever was
  // waiting to be sent; the transport can be opened again afterwards.
  virtual void Close() = 0;
  // May be called from another thread while this one connects, reads or
  // writes: the connect, read, write or TLS handshake in progress fails as
  // a lost connection, promptly, and so does every later one: an
  // interrupted transport is done with. The connection is not closed under
  // the thread that uses it. A transport without a connection of its own
  // does nothing.
  virtual void Interrupt() noexcept {}

  // The time limit of a read; 0 waits without limit.
  virtual void SetReadTimeout(int milliseconds) = 0;
  virtual int ReadTimeout() const = 0;
  // When a read started now must be over: now plus the read limit, or
  // never without one.
  Deadline ReadDeadline() const {
    const int limit = ReadTimeout();
    return limit > 0 ? Clock::now() + std::chrono::milliseconds(limit) : kNoDeadline;
  }

  // A connection is held (the peer may have closed it already).
  virtual bool IsOpen() const = 0;
  // Open and not closed by the peer, or bytes are still waiting to be read.
  // Takes in what has already arrived, so it notices a peer that closed.
  virtual bool Connected() = 0;
  // Bytes have been received that nobody has read yet.
  virtual bool HasUnreadBytes() const = 0;

  virtual void Write(std::string_view bytes) = 0;
  virtual void WriteLine(std::string_view line) = 0;

  // Lines written inside a batch are collected and leave together when
  // the outermost batch ends; the batch ends also when that sending fails.
  virtual void BeginBatch() = 0;
  virtual void EndBatch() = 0;
  // Ends a batch after a failure: what it collected is dropped unsent.
  virtual void AbandonBatch() noexcept = 0;
  // While buffering, writes are collected and leave when enough has piled
  // up or before the next read, always in the order written. Ending it
  // sends nothing: what is left goes out with the next write or read.
  virtual void BeginBuffering() = 0;
  virtual void EndBuffering() noexcept = 0;

  // The next line; EReadTimeout once the deadline has passed without one.
  virtual std::string ReadLnUntil(Deadline deadline) = 0;
  // The next line within the read limit.
  std::string ReadLn() { return ReadLnUntil(ReadDeadline()); }

  // Switches the open connection to TLS: handshake, certificate and host
  // name checks. Anything received in the clear and not read yet is
  // dropped, so a peer cannot slip replies in ahead of the encryption.
  // ETlsError when the handshake or a check fails, EReadTimeout when the
  // handshake is not over within the read limit.
  virtual void StartTls(const TlsOptions& options) = 0;
  // The connection is encrypted (since Open with implicit TLS, or StartTls).
  virtual bool TlsActive() const = 0;
  // Whether the server at the other end waits for a TLS hello before it
  // says anything, asked by the deadline on a second connection to the
  // same address, so that this one stays as it is. False when it answers
  // in plain text, or not in time. An interrupt ends it as every wait.
  virtual bool PeerExpectsTls(Deadline /*deadline*/) { return false; }

  // The address of this end of the connection as text ("192.0.2.10",
  // "2001:db8::1"); empty when not connected.
  virtual std::string LocalAddress() const = 0;

  // How many times written bytes were handed on; lets tests see batching.
  virtual std::size_t SendCalls() const = 0;
};

}  // namespace platform
