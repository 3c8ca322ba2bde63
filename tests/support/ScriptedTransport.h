#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ReceiveBuffer.h"
#include "platform/Transport.h"
#include "platform/TransportErrors.h"

namespace support {

// What the scripted peer does on one connection, in order. Replies are
// given only once every line the script expects before them has been
// written, so a client that waits where the peer waits fails with
// EReadTimeout at once instead of hanging.
class Script {
 public:
  // The lines of `reply` (separated by "\n"), each followed by CR LF.
  Script& Say(std::string_view reply);
  // The bytes exactly as given.
  Script& SayRaw(std::string bytes);
  // One client line, which must be exactly `line`.
  Script& Hear(std::string line);
  // `count` client lines, whatever they are.
  Script& HearAny(int count = 1);
  // The message text up to and including the "." line.
  Script& HearData();
  // The client switches to TLS here; with a failure, the switch fails so.
  Script& StartTls();
  Script& FailTls(platform::TlsFailure reason);
  // The peer is silent this long (real time, bounded by the read's deadline).
  Script& Pause(std::chrono::milliseconds time);
  // The peer closes; what it said before can still be read.
  Script& Close();

  struct Step {
    enum class Kind { Say, Hear, HearAny, HearData, Tls, Pause, Close };
    explicit Step(Kind k, std::string b = {}, int n = 0) : kind(k), bytes(std::move(b)), count(n) {}
    Kind kind;
    std::string bytes;
    int count = 0;
    std::chrono::milliseconds pause{0};
    bool tlsFails = false;
    platform::TlsFailure tlsFailure = platform::TlsFailure::kHandshake;
  };
  const std::vector<Step>& Steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

// The peer of every connection a client opens through Factory(): one
// script per connection, in order. Records every byte the client wrote and
// every way the client's lines differ from the script.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<Script> connections);

  // Makes transports that talk to this peer; the peer lives as long as any
  // of them.
  static std::function<std::unique_ptr<platform::Transport>()> Factory(const std::shared_ptr<ScriptedServer>& server);

  // The bytes written on connection `index` (from 0): all of them, and the
  // part written before TLS began (all of them without TLS).
  std::string Written(std::size_t index) const;
  std::string WrittenInClear(std::size_t index) const;
  const platform::TlsOptions& TlsOptionsOf(std::size_t index) const;
  const std::string& HostOf(std::size_t index) const;
  int PortOf(std::size_t index) const;
  std::size_t Opened() const { return opened_; }
  // Every step of connection `index` was played.
  bool Played(std::size_t index) const;
  // The client closed connection `index` itself.
  bool ClosedByClient(std::size_t index) const;
  // Lines that differed from the script, and waits the script could not end.
  const std::vector<std::string>& Mismatches() const { return mismatches_; }

  // What LocalAddress() of the transports gives.
  void SetLocalAddress(std::string address) { localAddress_ = std::move(address); }

 private:
  friend class ScriptedTransport;
  struct Connection {
    Script script;
    std::size_t step = 0;
    std::string written;
    std::size_t clearBytes = std::string::npos;
    std::string partialLine;
    std::deque<std::string> unheard;
    platform::TlsOptions tls;
    std::string host;
    int port = 0;
    std::chrono::milliseconds pausedFor{0};
    bool peerClosed = false;
    bool closedByClient = false;
  };
  const Connection& At(std::size_t index) const;

  std::vector<Connection> connections_;
  std::size_t opened_ = 0;
  std::vector<std::string> mismatches_;
  std::string localAddress_ = "192.0.2.10";
};

// A transport in memory that plays the scripts of a ScriptedServer,
// batching and buffering as the TCP transport does.
class ScriptedTransport : public platform::Transport {
 public:
  explicit ScriptedTransport(std::shared_ptr<ScriptedServer> server) : server_(std::move(server)) {}

  void Open(const std::string& host, int port, int connectTimeoutMs, platform::IPVersion version) override;
  void Close() override;
  void SetReadTimeout(int milliseconds) override { readTimeoutMs_ = milliseconds > 0 ? milliseconds : 0; }
  int ReadTimeout() const override { return readTimeoutMs_; }
  bool IsOpen() const override { return open_; }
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
  void StartTls(const platform::TlsOptions& options) override;
  bool TlsActive() const override { return tls_; }
  std::string LocalAddress() const override { return open_ ? server_->localAddress_ : std::string(); }
  std::size_t SendCalls() const override { return sendCalls_; }

 private:
  ScriptedServer::Connection* Current();
  void RequireOpen() const;
  void Flush();
  // Plays the peer's steps until it waits for the client or pauses.
  void Advance();
  bool HearLine(ScriptedServer::Connection& c, const Script::Step& step, int& heard);
  void NoticePeerClose();
  void Mismatch(const std::string& what);

  std::shared_ptr<ScriptedServer> server_;
  std::size_t index_ = 0;  // connection being played, valid while open_
  bool open_ = false;
  bool closedByPeer_ = false;
  bool tls_ = false;
  int readTimeoutMs_ = 0;
  int batchDepth_ = 0;
  bool buffering_ = false;
  int heardInStep_ = 0;
  std::string pending_;
  platform::ReceiveBuffer input_;
  std::size_t sendCalls_ = 0;
};

}  // namespace support
