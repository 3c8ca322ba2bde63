#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ReceiveBuffer.h"
#include "platform/Transport.h"
#include "platform/TransportErrors.h"
#include "SmtpScript.h"

namespace support {

// The peer, in memory, of every connection a client opens through
// Factory(): one script per connection, in order. Replies are given only
// once every line the script expects before them has been written, so a
// client that waits where the peer waits fails with EReadTimeout at once
// instead of hanging; a stall is real time, bounded by the read's deadline.
// Records every byte the client wrote and every way it differs from the
// script.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<SmtpScript> connections);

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
  std::vector<std::string> Mismatches() const;

  // What LocalAddress() of the transports gives.
  void SetLocalAddress(std::string address) { localAddress_ = std::move(address); }

 private:
  friend class ScriptedTransport;
  struct Connection {
    explicit Connection(SmtpScript script, std::size_t index) : player(std::move(script), index) {}
    ScriptPlayer player;
    std::string written;
    std::size_t clearBytes = std::string::npos;
    platform::TlsOptions tls;
    std::string host;
    int port = 0;
    std::chrono::milliseconds pausedFor{0};
    bool peerClosed = false;
    bool peerReset = false;
    bool closedByClient = false;
  };
  const Connection& At(std::size_t index) const;

  std::vector<Connection> connections_;
  std::size_t opened_ = 0;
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
  std::string pending_;
  platform::ReceiveBuffer input_;
  std::size_t sendCalls_ = 0;
};

}  // namespace support
