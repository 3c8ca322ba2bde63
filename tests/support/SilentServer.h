#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "FreePort.h"

namespace support {

// A loopback port whose server stops answering. Answering connects: the
// kernel completes every connect, but nobody ever writes a greeting. Not
// answering connects: one client already fills the queue of a listener
// with no room, and the kernel drops every later connect request unseen.
class SilentServer {
 public:
  enum class Kind { AnsweringConnects, NotAnsweringConnects };

  explicit SilentServer(Kind kind) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const int backlog = kind == Kind::AnsweringConnects ? 16 : 0;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, backlog) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("silent server: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    if (kind == Kind::NotAnsweringConnects) {
      fillerFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (connect(fillerFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("silent server: cannot fill the queue");
      }
    }
  }
  ~SilentServer() {
    if (fillerFd_ >= 0) close(fillerFd_);
    if (listenFd_ >= 0) close(listenFd_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int Port() const { return port_; }

  // A port on which nothing listens: a connect is refused at once.
  static int ClosedPort() { return UnusedLoopbackPort(); }

 private:
  int listenFd_ = -1;
  int fillerFd_ = -1;
  int port_ = 0;
};

}  // namespace support
