/*
 * A scripted SMTP server on loopback. The constructor refuses scripts with TLS steps, binds a free
 * port and starts a thread running Run. Run accepts one connection per script, in order, and hands
 * each to Serve, which plays the script's steps and reads client bytes into a ScriptPlayer
 * whenever no step is ready. Received bytes and the played flag go into connections_ under mutex_,
 * which the test thread's accessors also take. stopping_ lets the destructor or Finish end the
 * thread within one poll interval.
 */
#include "FakeSmtpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace support {

namespace {

// Longest time Wait blocks in poll before it checks stopping_ again.
constexpr int kPollMs = 20;

// Loops because send may write only part of the bytes. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE.
void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the client went away; the test sees it in what it gets
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

// ---- FakeSmtpServer

FakeSmtpServer::FakeSmtpServer(std::vector<SmtpScript> connections) : scripts_(std::move(connections)) {
  // Refused before any socket exists: Serve has no TLS handling and would end the connection at
  // such a step.
  for (const SmtpScript& script : scripts_) {
    for (const SmtpScript::Step& step : script.Steps()) {
      if (step.kind == SmtpScript::Step::Kind::Tls) throw std::logic_error("fake server: no TLS on a plain socket");
    }
  }
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("fake server: socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zero port in address lets the system choose a free port; getsockname then reads the chosen
  // one back into address.
  socklen_t length = sizeof address;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listenFd_, 8) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listenFd_);
    throw std::runtime_error("fake server: bind");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

FakeSmtpServer::~FakeSmtpServer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  close(listenFd_);
  // Aborts only when mismatches exist and neither Mismatches nor Finish was ever called.
  if (!asked_ && !mismatches_.empty()) {
    std::fprintf(stderr, "scripted server: %zu mismatch(es) that the test never looked at\n", mismatches_.size());
    std::abort();
  }
}

bool FakeSmtpServer::Finish(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // done_ becomes true once Run has gone through every script or stopped accepting; this checks it
  // every 5 ms.
  while (!done_ && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool inTime = done_;
  // Also ends a connection that is still being served when the deadline passes, so join cannot
  // wait forever.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  return inTime && Mismatches().empty();
}

std::vector<std::string> FakeSmtpServer::Mismatches() const {
  // Set before locking, so an empty result still counts as having been looked at.
  asked_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  return mismatches_;
}

std::string FakeSmtpServer::Received(std::size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return index < connections_.size() ? connections_[index].received : std::string();
}

std::size_t FakeSmtpServer::Accepted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

bool FakeSmtpServer::Played(std::size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return index < connections_.size() && connections_[index].played;
}

void FakeSmtpServer::Run() {
  for (std::size_t index = 0; index < scripts_.size(); ++index) {
    if (!Wait(listenFd_)) break;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) break;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connections_.emplace_back();
    }
    // A fresh player for each connection; its mismatches join mismatches_ only after the socket is
    // closed.
    ScriptPlayer player(scripts_[index], index);
    Serve(fd, player, index);
    close(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    mismatches_.insert(mismatches_.end(), player.Mismatches().begin(), player.Mismatches().end());
  }
  done_ = true;
}

void FakeSmtpServer::Serve(int fd, ScriptPlayer& player, std::size_t index) {
  using Kind = SmtpScript::Step::Kind;
  for (;;) {
    if (stopping_) return;
    const SmtpScript::Step* step = player.Next();
    // No step is ready: either the script has ended, or the player needs more client bytes before
    // it can go on.
    if (step == nullptr) {
      if (player.Ended()) break;
      if (!ReceiveSome(fd, index, player)) {
        // A close caused by stopping is not reported to the player.
        if (!stopping_) player.ClientClosed();
        return;
      }
      continue;
    }
    switch (step->kind) {
      case Kind::Say:
        SendAll(fd, step->bytes);
        break;
      case Kind::Stall:
        for (auto left = step->stall; left.count() > 0 && !stopping_; left -= std::chrono::milliseconds(5)) {
          std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
        }
        break;
      case Kind::Reset: {
        // Linger on with a zero timeout makes close send a reset instead of an orderly shutdown;
        // the step then ends the connection like Close.
        const linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
        [[fallthrough]];
      case Kind::Close: {
        player.Performed();
        std::lock_guard<std::mutex> lock(mutex_);
        // True only when the Reset or Close was the script's last step.
        connections_[index].played = player.Ended();
        return;
      }
      default:
        return;
    }
    player.Performed();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_[index].played = true;
  }
  while (ReceiveSome(fd, index, player)) player.Next();
  if (!stopping_) player.ClientClosed();
}

bool FakeSmtpServer::Wait(int fd) const {
  while (!stopping_) {
    pollfd p{fd, POLLIN, 0};
    const int rc = poll(&p, 1, kPollMs);
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
  return false;
}

bool FakeSmtpServer::ReceiveSome(int fd, std::size_t index, ScriptPlayer& player) {
  if (!Wait(fd)) return false;
  char buffer[16384];
  const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  // Zero means the client closed; below zero is a failed read. Both end the connection.
  if (n <= 0) return false;
  player.Receive(std::string_view(buffer, static_cast<std::size_t>(n)));
  std::lock_guard<std::mutex> lock(mutex_);
  connections_[index].received.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace support
