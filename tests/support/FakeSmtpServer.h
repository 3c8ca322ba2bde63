#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace support {

// What the fake server does on one connection, in order. After the last
// step it keeps reading (and recording) until the client closes.
class Dialogue {
 public:
  // Sends the lines of `reply` (separated by "\n"), each followed by CR LF.
  Dialogue& Say(std::string_view reply);
  // Sends the bytes exactly as given.
  Dialogue& SayRaw(std::string bytes);
  // Waits for `count` lines from the client.
  Dialogue& Hear(int count = 1);
  // Waits for the message text up to and including the "." line.
  Dialogue& HearData();
  Dialogue& Pause(std::chrono::milliseconds time);
  // Closes the connection; later steps are not run.
  Dialogue& Close();
  // Aborts the connection with a reset instead of an orderly close.
  Dialogue& Reset();

  struct Step {
    enum class Kind { Send, Hear, HearData, Pause, Close, Reset } kind;
    std::string bytes;
    int count = 0;
    std::chrono::milliseconds pause{0};
  };
  const std::vector<Step>& Steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

// A scripted SMTP server on 127.0.0.1 (a free port) in a thread of the
// test: one dialogue per accepted connection, in order, recording every
// byte each client sends.
class FakeSmtpServer {
 public:
  explicit FakeSmtpServer(std::vector<Dialogue> connections);
  ~FakeSmtpServer();
  FakeSmtpServer(const FakeSmtpServer&) = delete;
  FakeSmtpServer& operator=(const FakeSmtpServer&) = delete;

  int Port() const { return port_; }

  // Waits until every dialogue has ended and its client has closed, at most
  // `limit`; then stops the server. True when all ended in time.
  bool Finish(std::chrono::milliseconds limit = std::chrono::seconds(5));

  // The bytes the client sent on connection `index` (from 0).
  std::string Received(std::size_t index) const;
  std::size_t Accepted() const;
  // Whether every step of connection `index`'s dialogue was played.
  bool Played(std::size_t index) const;

 private:
  struct Connection {
    std::string received;
    bool played = false;
  };

  void Run();
  void Serve(int fd, const Dialogue& dialogue, std::size_t index);
  bool Wait(int fd) const;  // readable, or false when stopping
  bool ReceiveSome(int fd, std::size_t index, std::string& unread);
  bool ReadLines(int fd, std::size_t index, std::string& unread, int count);
  bool ReadData(int fd, std::size_t index, std::string& unread);

  std::vector<Dialogue> dialogues_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> done_{false};
  mutable std::mutex mutex_;
  std::vector<Connection> connections_;
  std::thread thread_;
};

// The lines each followed by CR LF: what a client writes.
std::string CrLf(std::initializer_list<std::string_view> lines);

}  // namespace support
