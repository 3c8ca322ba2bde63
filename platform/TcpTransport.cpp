#include "platform/TcpTransport.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/TransportErrors.h"

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string ErrorText(int error) {
  char buffer[256];
  // The GNU form returns the text, which may or may not be in `buffer`.
  return strerror_r(error, buffer, sizeof buffer);
}

[[noreturn]] void ThrowSocketError(int error) { throw ESocketError(error, ErrorText(error)); }

// Milliseconds left until `deadline`, never negative; -1 (no limit) when
// there is no deadline.
int RemainingMs(bool limited, SteadyClock::time_point deadline) {
  if (!limited) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// poll() that goes on after a signal; gives poll's result.
int PollFor(int fd, short events, bool limited, SteadyClock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = poll(&p, 1, RemainingMs(limited, deadline));
    if (rc >= 0 || errno != EINTR) return rc;
  }
}

struct AddrInfoFree {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

AddrInfoList Resolve(const std::string& host, int port, IPVersion version) {
  if (port < 0 || port > 65535) ThrowSocketError(EINVAL);
  addrinfo hints{};
  hints.ai_family = version == IPVersion::IPv6 ? AF_INET6 : AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc == EAI_SYSTEM) ThrowSocketError(errno);
  if (rc != 0) throw ESocketError(rc, gai_strerror(rc));
  return AddrInfoList(found);
}

// Readies a connected socket for use and gives it back.
int Connected(int fd, bool nonBlocking) {
  // Blocking again: reads wait in poll() when a limit is set, writes simply
  // block until the kernel took the bytes.
  if (nonBlocking) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Every write of ours is a complete command or batch followed by a read
  // of the reply, so waiting to coalesce small segments only adds latency.
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// One connect attempt; gives the socket, or -1 with `error` set. Throws
// EConnectTimeout when the deadline passes.
int ConnectOne(const addrinfo& address, bool limited, SteadyClock::time_point deadline, int& error) {
  // Without a limit the connect simply blocks; with one it runs
  // non-blocking and the wait happens in poll().
  const int nonBlocking = limited ? SOCK_NONBLOCK : 0;
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | nonBlocking, address.ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  int rc = connect(fd, address.ai_addr, address.ai_addrlen);
  if (rc == 0) return Connected(fd, limited);
  // Interrupted, a blocking connect goes on by itself: wait for it as for
  // a non-blocking one.
  if (errno != EINPROGRESS && errno != EINTR) {
    error = errno;
    close(fd);
    return -1;
  }
  rc = PollFor(fd, POLLOUT, limited, deadline);
  if (rc == 0) {
    close(fd);
    throw EConnectTimeout();
  }
  socklen_t length = sizeof error;
  if (rc < 0) {
    error = errno;
  } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    error = errno;
  }
  if (error != 0) {
    close(fd);
    return -1;
  }
  return Connected(fd, limited);
}

}  // namespace

// ---- ReceiveBuffer

void ReceiveBuffer::Append(std::string_view bytes) {
  std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
  Commit(bytes.size());
}

char* ReceiveBuffer::Reserve(std::size_t size) {
  if (start_ > 0 && start_ >= end_ / 2) {
    std::memmove(data_.data(), data_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (data_.size() < end_ + size) data_.resize(end_ + size);
  return data_.data() + end_;
}

void ReceiveBuffer::Commit(std::size_t size) { end_ += size; }

bool ReceiveBuffer::TakeLine(std::string& line) {
  const char* begin = data_.data() + start_;
  const std::size_t available = end_ - start_;
  const void* lf = std::memchr(begin, '\n', available);
  if (lf == nullptr) {
    // One byte more may still be the CR of a line of the longest length.
    if (available > kMaxLineLength + 1) throw EReadLnMaxLineLengthExceeded();
    return false;
  }
  const std::size_t terminated = static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
  const std::size_t length = terminated > 0 && begin[terminated - 1] == '\r' ? terminated - 1 : terminated;
  if (length > kMaxLineLength) throw EReadLnMaxLineLengthExceeded();
  line.assign(begin, length);
  start_ += terminated + 1;
  if (start_ == end_) start_ = end_ = 0;
  return true;
}

void ReceiveBuffer::Clear() { start_ = end_ = 0; }

// ---- TcpTransport

TcpTransport::~TcpTransport() { Close(); }

void TcpTransport::Open(const std::string& host, int port, int connectTimeoutMs, IPVersion version) {
  if (Connected()) throw EAlreadyConnected();
  Close();
  const bool limited = connectTimeoutMs > 0;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(connectTimeoutMs);
  const AddrInfoList addresses = Resolve(host, port, version);
  int error = ECONNREFUSED;
  for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
    const int fd = ConnectOne(*a, limited, deadline, error);
    if (fd >= 0) {
      {
        const std::lock_guard<std::mutex> lock(fdMutex_);
        fd_ = fd;
      }
      if (readTimeoutMs_ > 0) ApplyReadTimeout();
      return;
    }
  }
  ThrowSocketError(error);
}

void TcpTransport::ReleaseSocket() noexcept {
  const std::lock_guard<std::mutex> lock(fdMutex_);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void TcpTransport::Interrupt() noexcept {
  const std::lock_guard<std::mutex> lock(fdMutex_);
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

void TcpTransport::Close() {
  ReleaseSocket();
  closedByPeer_ = false;
  batchDepth_ = 0;
  buffering_ = false;
  pending_.clear();
  input_.Clear();
}

void TcpTransport::SetReadTimeout(int milliseconds) {
  readTimeoutMs_ = milliseconds > 0 ? milliseconds : 0;
  if (fd_ >= 0) ApplyReadTimeout();
}

void TcpTransport::ApplyReadTimeout() {
  // The kernel bounds each wait, so a read costs no poll() of its own. The
  // same limit bounds a send to a server that stopped reading, so that no
  // wait of the single thread is without end once a limit is set.
  timeval limit{readTimeoutMs_ / 1000, (readTimeoutMs_ % 1000) * 1000};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool TcpTransport::Connected() {
  if (fd_ >= 0) {
    try {
      Receive(false);
    } catch (const EMailException&) {
      // Reset or closed by the peer: the connection is gone, though what
      // had arrived before can still be read.
      ReleaseSocket();
    }
  }
  return fd_ >= 0 || !input_.Empty();
}

void TcpTransport::RequireOpen() const {
  if (fd_ < 0) throw ENotConnected();
}

void TcpTransport::Write(std::string_view bytes) {
  RequireOpen();
  pending_.append(bytes);
  if (!Collecting() || (batchDepth_ == 0 && pending_.size() >= kBufferedFlushSize)) SendPending();
}

void TcpTransport::WriteLine(std::string_view line) {
  RequireOpen();
  pending_.reserve(pending_.size() + line.size() + 2);
  pending_.append(line);
  pending_.append("\r\n", 2);
  if (!Collecting() || (batchDepth_ == 0 && pending_.size() >= kBufferedFlushSize)) SendPending();
}

void TcpTransport::EndBatch() {
  if (batchDepth_ == 0) return;
  --batchDepth_;
  if (batchDepth_ == 0 && !buffering_) SendPending();
}

void TcpTransport::AbandonBatch() noexcept {
  if (batchDepth_ == 0) return;
  --batchDepth_;
  if (batchDepth_ == 0 && !buffering_) pending_.clear();
}

void TcpTransport::SendPending() {
  if (pending_.empty()) return;
  RequireOpen();
  std::string data;
  data.swap(pending_);  // what fails to leave is not sent again later
  std::size_t sent = 0;
  while (sent < data.size()) {
    ++sendCalls_;
    const ssize_t n = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowSocketError(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno);
    }
    sent += static_cast<std::size_t>(n);
  }
  data.clear();
  if (pending_.empty()) pending_.swap(data);  // keep the capacity for the next batch
}

std::string TcpTransport::ReadLn() {
  SendPending();
  const bool limited = readTimeoutMs_ > 0;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(readTimeoutMs_);
  std::string line;
  while (!input_.TakeLine(line)) {
    if (fd_ < 0) {
      if (closedByPeer_) throw EConnClosedGracefully();
      throw ENotConnected();
    }
    if (limited && SteadyClock::now() >= deadline) throw EReadTimeout();
    Receive(true);
  }
  return line;
}

bool TcpTransport::Receive(bool wait) {
  constexpr std::size_t kChunk = 64 * 1024;
  char* into = input_.Reserve(kChunk);
  ssize_t n;
  while ((n = recv(fd_, into, kChunk, wait ? 0 : MSG_DONTWAIT)) < 0 && errno == EINTR) {
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    if (wait) throw EReadTimeout();  // the socket's receive limit passed
    return false;
  }
  if (n < 0) ThrowSocketError(errno);
  if (n == 0) PeerClosed();
  input_.Commit(static_cast<std::size_t>(n));
  return true;
}

void TcpTransport::PeerClosed() {
  ReleaseSocket();
  closedByPeer_ = true;
  pending_.clear();
  throw EConnClosedGracefully();
}

}  // namespace platform
