#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

enum class IPVersion { IPv4, IPv6 };

// Bytes that have arrived but have not been read yet, taken out a line at a
// time. Kept apart from the socket so that line splitting and its limit can
// be exercised with any bytes at all.
class ReceiveBuffer {
 public:
  // The longest line accepted, in bytes without its CR LF or LF.
  static constexpr std::size_t kMaxLineLength = 16384;

  void Append(std::string_view bytes);
  // Makes room for `size` more bytes and returns where they go; Commit then
  // says how many of them arrived.
  char* Reserve(std::size_t size);
  void Commit(std::size_t size);

  // Takes the next line without its LF and without a CR directly before the
  // LF; false when no LF has arrived yet. Throws
  // EReadLnMaxLineLengthExceeded for a line longer than kMaxLineLength, as
  // soon as that many bytes have arrived without its end.
  bool TakeLine(std::string& line);

  bool Empty() const { return start_ == end_; }
  std::size_t Size() const { return end_ - start_; }
  void Clear();

 private:
  std::string data_;  // bytes [start_, end_) are unread; the rest is room
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// A blocking TCP client connection for one thread. Lines written are their
// bytes and CR LF; lines read end at LF. Every failure is one of the
// exceptions of platform/TransportErrors.h.
class TcpTransport {
 public:
  TcpTransport() = default;
  ~TcpTransport();
  TcpTransport(const TcpTransport&) = delete;
  TcpTransport& operator=(const TcpTransport&) = delete;

  // Resolves the host and connects. A connect limit of 0 waits as long as
  // the operating system lets it.
  void Open(const std::string& host, int port, int connectTimeoutMs, IPVersion version);
  void Close();
  // May be called from another thread: ends a read or write in progress
  // (it fails as a lost connection) without closing the socket under the
  // thread that uses it.
  void Interrupt() noexcept;

  // The time a line read may take; 0 waits without limit. A server that
  // sends nothing for that long fails the read at once; one that trickles
  // bytes fails it at the first arrival after the time is up. A send that
  // cannot go on for that long fails as ESocketError ETIMEDOUT.
  void SetReadTimeout(int milliseconds);
  int ReadTimeout() const { return readTimeoutMs_; }

  // The socket is held (it may still have been closed by the peer).
  bool IsOpen() const { return fd_ >= 0; }
  // Open and not closed by the peer, or bytes are still waiting to be read.
  // Takes in what has already arrived, so it notices a peer that closed.
  bool Connected();

  void Write(std::string_view bytes);
  void WriteLine(std::string_view line);

  // Lines written inside a batch are collected and leave in one send when
  // the outermost batch ends; the batch ends also when that send fails.
  void BeginBatch() { ++batchDepth_; }
  void EndBatch();
  // Ends a batch after a failure: what it collected is dropped unsent.
  void AbandonBatch() noexcept;

  // While buffering, writes are collected and leave when enough has piled
  // up or before the next read, always in the order written. Ending it
  // sends nothing: what is left goes out with the next write or read.
  void BeginBuffering() { buffering_ = true; }
  void EndBuffering() noexcept { buffering_ = false; }

  std::string ReadLn();

  // How many send calls the transport made; lets tests see batching.
  std::size_t SendCalls() const { return sendCalls_; }

 private:
  static constexpr std::size_t kBufferedFlushSize = 64 * 1024;

  bool Collecting() const { return batchDepth_ > 0 || buffering_; }
  void RequireOpen() const;
  void SendPending();
  // Takes in bytes: with `wait`, waiting as long as the socket's receive
  // limit lets it (EReadTimeout after that); without, only what has
  // already arrived. False when nothing had arrived.
  bool Receive(bool wait);
  void ApplyReadTimeout();
  void PeerClosed();
  void ReleaseSocket() noexcept;

  std::mutex fdMutex_;  // guards fd_ against Interrupt from another thread
  int fd_ = -1;
  bool closedByPeer_ = false;
  int readTimeoutMs_ = 0;
  int batchDepth_ = 0;
  bool buffering_ = false;
  std::string pending_;
  ReceiveBuffer input_;
  std::size_t sendCalls_ = 0;
};

}  // namespace platform
