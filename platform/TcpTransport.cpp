#include "platform/TcpTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/SocketWait.h"
#include "platform/TlsSession.h"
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

// What an interrupted connect fails with: the connection was given up here.
[[noreturn]] void ThrowInterrupted() { ThrowSocketError(ECONNABORTED); }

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
int Connected(int fd) {
  // Blocking again, so that a read waits in recv() itself under the
  // socket's receive limit. The socket was made with no other status flag.
  fcntl(fd, F_SETFL, 0);
  // Every write of ours is a complete command or batch followed by a read
  // of the reply, so waiting to coalesce small segments only adds latency.
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// One connect attempt; gives the socket, or -1 with `error` set. Throws
// EConnectTimeout when the deadline passes, ESocketError ECONNABORTED when
// `wakeFd` says the connect is interrupted.
int ConnectOne(const addrinfo& address, int wakeFd, Transport::Deadline deadline, int& error) {
  // Non-blocking even without a limit: the wait happens in poll(), which
  // an interrupt can end.
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  int rc = connect(fd, address.ai_addr, address.ai_addrlen);
  if (rc == 0) return Connected(fd);
  // A connect cut short by a signal goes on by itself: wait for it alike.
  if (errno != EINPROGRESS && errno != EINTR) {
    error = errno;
    close(fd);
    return -1;
  }
  const SocketWait waited = WaitForSocket(fd, POLLOUT, wakeFd, deadline);
  if (waited != SocketWait::kReady) {
    close(fd);
    if (waited == SocketWait::kWoken) ThrowInterrupted();
    throw EConnectTimeout();
  }
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error != 0) {
    close(fd);
    return -1;
  }
  return Connected(fd);
}

}  // namespace

TcpTransport::TcpTransport() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeFd_ < 0) ThrowSocketError(errno);
}

TcpTransport::~TcpTransport() {
  Close();
  close(wakeFd_);
}

void TcpTransport::Open(const std::string& host, int port, int connectTimeoutMs, IPVersion version) {
  // A connection the peer has closed is no obstacle, whatever it left
  // unread: only a live one is.
  Connected();
  if (fd_ >= 0) throw EAlreadyConnected();
  Close();
  if (interrupted_) ThrowInterrupted();
  const Deadline deadline =
      connectTimeoutMs > 0 ? SteadyClock::now() + std::chrono::milliseconds(connectTimeoutMs) : kNoDeadline;
  const AddrInfoList addresses = Resolve(host, port, version);
  int error = ECONNREFUSED;
  for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
    const int fd = ConnectOne(*a, wakeFd_, deadline, error);
    if (fd >= 0) {
      Adopt(fd);
      host_ = host;
      // A new socket has no receive limit; the first read sets the one it needs.
      receiveLimitMs_ = 0;
      limitRanOut_ = false;
      return;
    }
  }
  ThrowSocketError(error);
}

void TcpTransport::Close() {
  if (tls_ && fd_ >= 0) tls_->Shutdown();
  DropSocket();
  closedByPeer_ = false;
  batchDepth_ = 0;
  buffering_ = false;
  pending_.clear();
  input_.Clear();
}

void TcpTransport::DropSocket() noexcept {
  tls_.reset();
  const std::lock_guard<std::mutex> lock(fdMutex_);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void TcpTransport::Adopt(int fd) {
  const std::lock_guard<std::mutex> lock(fdMutex_);
  // Between the end of the connect and here, only the flag tells.
  if (interrupted_) {
    close(fd);
    ThrowInterrupted();
  }
  fd_ = fd;
}

void TcpTransport::Interrupt() noexcept {
  interrupted_ = true;
  // The descriptor stays readable: a connect that starts later ends too.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
  const std::lock_guard<std::mutex> lock(fdMutex_);
  // Wakes a plain read or write blocked on the socket; each then fails as a
  // lost connection. The socket itself stays until Close.
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

// Every read and write takes its limit from here when it starts: the
// socket is touched only when a wait needs another limit than it has.
void TcpTransport::SetReadTimeout(int milliseconds) { readTimeoutMs_ = milliseconds > 0 ? milliseconds : 0; }

void TcpTransport::SetReceiveLimit(int milliseconds) {
  timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  receiveLimitMs_ = milliseconds;
  limitRanOut_ = false;
}

void TcpTransport::LimitWaitTo(Deadline deadline) {
  // A wait may end this much after its deadline, which saves a system call
  // on nearly every read: a reply usually comes well within its limit.
  constexpr int kSlackMs = 20;
  int wanted = 0;
  if (deadline != kNoDeadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    wanted = static_cast<int>(std::clamp<long long>(left, 1, 24LL * 3600 * 1000));
  }
  if (wanted == receiveLimitMs_) return;
  if (wanted != 0 && receiveLimitMs_ != 0 && wanted < receiveLimitMs_ && wanted > receiveLimitMs_ - kSlackMs) return;
  // A shorter limit left from the greeting's grace only makes a slow reply
  // wake the reader once: it looks at the clock and waits again, then with
  // this limit. Every session's first command saves the call.
  if (wanted != 0 && receiveLimitMs_ != 0 && wanted > receiveLimitMs_ && !limitRanOut_) return;
  SetReceiveLimit(wanted);
}

bool TcpTransport::Connected() {
  if (fd_ >= 0) {
    try {
      // Until nothing more is there, so that a close right behind the last
      // bytes is noticed too.
      // (A peer that floods is not followed further than a reply's limit.)
      while (input_.Size() < kMaxProbeBytes && Receive(false, kNoDeadline)) {
      }
    } catch (const EMailException&) {
      // Reset by the peer: the connection is gone, though what had
      // arrived before can still be read.
      DropSocket();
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
  SendAll(data.data(), data.size());
  data.clear();
  if (pending_.empty()) pending_.swap(data);  // keep the capacity for the next batch
}

void TcpTransport::SendAll(const char* data, std::size_t size) {
  try {
    if (tls_) {
      ++sendCalls_;
      tls_->Write(data, size, ReadDeadline());
      return;
    }
    std::size_t sent = 0;
    while (sent < size) {
      ++sendCalls_;
      // Without waiting in send(): a server that stopped reading is waited
      // for in poll(), for as long as a read may take, and a stop ends the
      // wait.
      const ssize_t n = send(fd_, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowSocketError(errno);
      const SocketWait waited = WaitForSocket(fd_, POLLOUT, wakeFd_, ReadDeadline());
      if (waited == SocketWait::kTimedOut) ThrowSocketError(ETIMEDOUT);
      if (waited == SocketWait::kWoken) ThrowSocketError(EPIPE);
    }
  } catch (const ESocketError& e) {
    if (e.LastError() == ETIMEDOUT) DropSocket();
    throw;
  }
}

std::string TcpTransport::ReadLnUntil(Deadline deadline) {
  SendPending();
  std::string line;
  while (!input_.TakeLine(line)) {
    if (fd_ < 0) {
      if (closedByPeer_) throw EConnClosedGracefully();
      throw ENotConnected();
    }
    if (deadline != kNoDeadline && SteadyClock::now() >= deadline) throw EReadTimeout();
    Receive(true, deadline);
  }
  return line;
}

bool TcpTransport::Receive(bool wait, Deadline deadline) {
  if (wait && !tls_) LimitWaitTo(deadline);
  const long n = ReceiveSome(input_.Reserve(kReceiveChunk), kReceiveChunk, wait, deadline);
  if (n < 0) return false;  // nothing yet, or the socket's limit passed: the caller looks at the clock
  if (n == 0) {
    NoteClosedByPeer();  // a reader hears of it from ReadLnUntil
    return false;
  }
  input_.Commit(static_cast<std::size_t>(n));
  return true;
}

long TcpTransport::ReceiveSome(char* into, std::size_t size, bool wait, Deadline deadline) {
  if (tls_) return tls_->Read(into, size, wait, deadline);
  ssize_t n;
  while ((n = recv(fd_, into, size, wait ? 0 : MSG_DONTWAIT)) < 0 && errno == EINTR) {
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    limitRanOut_ = limitRanOut_ || wait;
    return -1;
  }
  if (n < 0) ThrowSocketError(errno);
  return static_cast<long>(n);
}

void TcpTransport::NoteClosedByPeer() noexcept {
  DropSocket();
  closedByPeer_ = true;
  pending_.clear();
}

void TcpTransport::StartTls(const TlsOptions& options) {
  RequireOpen();
  if (tls_) return;
  SendPending();
  // Replies received in the clear but not read yet would otherwise pass
  // for answers given under TLS.
  input_.Clear();
  try {
    // The whole handshake within the time a read may take.
    tls_ = std::make_unique<TlsSession>(fd_, wakeFd_, options, ReadDeadline());
  } catch (...) {
    // Half a handshake leaves nothing either side could go on with.
    DropSocket();
    throw;
  }
}

bool TcpTransport::PeerExpectsTls(Deadline deadline) {
  RequireOpen();
  if (tls_) return true;
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
  const int fd = socket(peer.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  const auto waitFor = [&](short events) {
    const SocketWait waited = WaitForSocket(fd, events, wakeFd_, deadline);
    if (waited == SocketWait::kWoken) ThrowInterrupted();
    return waited == SocketWait::kReady;
  };
  if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), length) != 0) {
    if ((errno != EINPROGRESS && errno != EINTR) || !waitFor(POLLOUT)) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
  }
  // A hello is a few hundred bytes: it fits the new socket's buffer.
  const std::string hello = TlsSession::ClientHello(host_);
  if (hello.empty() || send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size())) {
    return false;
  }
  char answer[2];
  std::size_t got = 0;
  while (got < sizeof answer && waitFor(POLLIN)) {
    const ssize_t n = recv(fd, answer + got, sizeof answer - got, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return TlsSession::BeginsTlsRecord(std::string_view(answer, got));
}

std::string TcpTransport::LocalAddress() const {
  if (fd_ < 0) return {};
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const void* bytes = address.ss_family == AF_INET6
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&address)->sin_addr);
  if (inet_ntop(address.ss_family, bytes, text, sizeof text) == nullptr) return {};
  return text;
}

}  // namespace platform
