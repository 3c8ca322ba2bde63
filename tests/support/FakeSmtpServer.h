#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "SmtpScript.h"

namespace support {

// A scripted SMTP server on 127.0.0.1 (a free port) in a thread of the
// test: one script per accepted connection, in order, recording every byte
// each client sends. After its last step a connection keeps reading until
// the client closes; a line then is a mismatch. Scripts with TLS steps are
// for the in-process transport only.
class FakeSmtpServer {
 public:
  explicit FakeSmtpServer(std::vector<SmtpScript> connections);
  ~FakeSmtpServer();
  FakeSmtpServer(const FakeSmtpServer&) = delete;
  FakeSmtpServer& operator=(const FakeSmtpServer&) = delete;

  int Port() const { return port_; }

  // Waits until every script has ended and its client has closed, at most
  // `limit`; then stops the server. True when all ended in time and every
  // client line was the script's (the mismatches are on stderr too).
  bool Finish(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Every way a client differed from its script, so far. A server whose
  // mismatches nobody asked for (here or through Finish) aborts the test
  // program when it is destroyed: a wrong line never passes unseen.
  std::vector<std::string> Mismatches() const;

  // The bytes the client sent on connection `index` (from 0).
  std::string Received(std::size_t index) const;
  std::size_t Accepted() const;
  // Whether every step of connection `index`'s script was played.
  bool Played(std::size_t index) const;

 private:
  struct Connection {
    std::string received;
    bool played = false;
  };

  void Run();
  void Serve(int fd, ScriptPlayer& player, std::size_t index);
  bool Wait(int fd) const;  // readable, or false when stopping
  bool ReceiveSome(int fd, std::size_t index, ScriptPlayer& player);

  std::vector<SmtpScript> scripts_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> done_{false};
  mutable std::mutex mutex_;
  std::vector<Connection> connections_;
  std::vector<std::string> mismatches_;
  mutable std::atomic<bool> asked_{false};
  std::thread thread_;
};

}  // namespace support
