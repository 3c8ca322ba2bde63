#include "FakeSmtpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace support {

namespace {

constexpr int kPollMs = 20;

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

// ---- Dialogue

Dialogue& Dialogue::Say(std::string_view reply) {
  std::string bytes;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = reply.find('\n', start);
    bytes.append(reply.substr(start, lf - start));
    bytes.append("\r\n");
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return SayRaw(std::move(bytes));
}

Dialogue& Dialogue::SayRaw(std::string bytes) {
  steps_.push_back(Step{Step::Kind::Send, std::move(bytes), 0, {}});
  return *this;
}

Dialogue& Dialogue::Hear(int count) {
  steps_.push_back(Step{Step::Kind::Hear, {}, count, {}});
  return *this;
}

Dialogue& Dialogue::HearData() {
  steps_.push_back(Step{Step::Kind::HearData, {}, 0, {}});
  return *this;
}

Dialogue& Dialogue::Pause(std::chrono::milliseconds time) {
  steps_.push_back(Step{Step::Kind::Pause, {}, 0, time});
  return *this;
}

Dialogue& Dialogue::Close() {
  steps_.push_back(Step{Step::Kind::Close, {}, 0, {}});
  return *this;
}

Dialogue& Dialogue::Reset() {
  steps_.push_back(Step{Step::Kind::Reset, {}, 0, {}});
  return *this;
}

// ---- FakeSmtpServer

FakeSmtpServer::FakeSmtpServer(std::vector<Dialogue> connections) : dialogues_(std::move(connections)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("fake server: socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
}

bool FakeSmtpServer::Finish(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done_ && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool inTime = done_;
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  return inTime;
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
  for (std::size_t index = 0; index < dialogues_.size(); ++index) {
    if (!Wait(listenFd_)) break;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) break;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connections_.emplace_back();
    }
    Serve(fd, dialogues_[index], index);
    close(fd);
  }
  done_ = true;
}

void FakeSmtpServer::Serve(int fd, const Dialogue& dialogue, std::size_t index) {
  std::string unread;
  for (const Dialogue::Step& step : dialogue.Steps()) {
    if (stopping_) return;
    switch (step.kind) {
      case Dialogue::Step::Kind::Send:
        SendAll(fd, step.bytes);
        break;
      case Dialogue::Step::Kind::Hear:
        if (!ReadLines(fd, index, unread, step.count)) return;
        break;
      case Dialogue::Step::Kind::HearData:
        if (!ReadData(fd, index, unread)) return;
        break;
      case Dialogue::Step::Kind::Pause:
        for (auto left = step.pause; left.count() > 0 && !stopping_; left -= std::chrono::milliseconds(5)) {
          std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
        }
        break;
      case Dialogue::Step::Kind::Reset: {
        const linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
        [[fallthrough]];
      case Dialogue::Step::Kind::Close: {
        std::lock_guard<std::mutex> lock(mutex_);
        connections_[index].played = true;
        return;
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_[index].played = true;
  }
  while (ReceiveSome(fd, index, unread)) {
  }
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

bool FakeSmtpServer::ReceiveSome(int fd, std::size_t index, std::string& unread) {
  if (!Wait(fd)) return false;
  char buffer[16384];
  const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  unread.append(buffer, static_cast<std::size_t>(n));
  std::lock_guard<std::mutex> lock(mutex_);
  connections_[index].received.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool FakeSmtpServer::ReadLines(int fd, std::size_t index, std::string& unread, int count) {
  for (int i = 0; i < count; ++i) {
    std::size_t lf;
    while ((lf = unread.find('\n')) == std::string::npos) {
      if (!ReceiveSome(fd, index, unread)) return false;
    }
    unread.erase(0, lf + 1);
  }
  return true;
}

bool FakeSmtpServer::ReadData(int fd, std::size_t index, std::string& unread) {
  for (;;) {
    std::size_t lf;
    while ((lf = unread.find('\n')) == std::string::npos) {
      if (!ReceiveSome(fd, index, unread)) return false;
    }
    const std::string line = unread.substr(0, lf + 1);
    unread.erase(0, lf + 1);
    if (line == ".\r\n") return true;
  }
}

std::string CrLf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out.append(line);
    out.append("\r\n");
  }
  return out;
}

}  // namespace support
