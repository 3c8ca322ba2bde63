/*
 * An in-memory SMTP peer. ScriptedServer keeps one Connection per script, and Open hands them out
 * in order through opened_. Because every transport from Factory shares the server, a second
 * transport takes the next script. Each transport collects writes in pending_ and delivers them to
 * the current Connection, where its ScriptPlayer checks them against the script. Advance then
 * plays the peer's replies, closes and resets into input_ until the script listens, stalls or
 * waits for TLS. Reads take lines from input_, and when the script is waiting on the client they
 * throw EReadTimeout at once instead of blocking.
 */
#include "ScriptedTransport.h"

#include <cerrno>
#include <thread>

namespace support {

using Kind = SmtpScript::Step::Kind;

// ---- ScriptedServer

ScriptedServer::ScriptedServer(std::vector<SmtpScript> connections) {
  // The index given is the size before the insert, so connection numbers start at 0 and match
  // positions in connections_.
  for (SmtpScript& script : connections) connections_.emplace_back(std::move(script), connections_.size());
}

std::vector<std::string> ScriptedServer::Mismatches() const {
  std::vector<std::string> all;
  for (std::size_t i = 0; i < connections_.size(); ++i) {
    const Connection& c = connections_[i];
    all.insert(all.end(), c.player.Mismatches().begin(), c.player.Mismatches().end());
    // A connection still open where the script waits for the client: the
    // client never said what the script expects.
    const std::string awaited = c.player.Awaited();
    // Only opened connections count. A client close was already checked by ClientClosed, and a
    // peer close ends the wait, so both are skipped here to avoid a second report.
    if (i < opened_ && !c.closedByClient && !c.peerClosed && !awaited.empty()) {
      all.push_back("connection " + std::to_string(i) + ": the client never sent " + awaited);
    }
  }
  return all;
}

std::function<std::unique_ptr<platform::Transport>()> ScriptedServer::Factory(
    const std::shared_ptr<ScriptedServer>& server) {
  // The lambda holds the shared_ptr, so the server outlives every factory copy and every transport
  // made from it.
  return [server] { return std::make_unique<ScriptedTransport>(server); };
}

// at() throws std::out_of_range for an index past the last script.
const ScriptedServer::Connection& ScriptedServer::At(std::size_t index) const { return connections_.at(index); }

std::string ScriptedServer::Written(std::size_t index) const { return At(index).written; }

std::string ScriptedServer::WrittenInClear(std::size_t index) const {
  const Connection& c = At(index);
  // clearBytes stays npos without TLS, and substr(0, npos) then returns everything written.
  return c.written.substr(0, c.clearBytes);
}

const platform::TlsOptions& ScriptedServer::TlsOptionsOf(std::size_t index) const { return At(index).tls; }
const std::string& ScriptedServer::HostOf(std::size_t index) const { return At(index).host; }
int ScriptedServer::PortOf(std::size_t index) const { return At(index).port; }

bool ScriptedServer::Played(std::size_t index) const { return At(index).player.Ended(); }

bool ScriptedServer::ClosedByClient(std::size_t index) const { return At(index).closedByClient; }

// ---- ScriptedTransport

ScriptedServer::Connection* ScriptedTransport::Current() {
  return open_ ? &server_->connections_[index_] : nullptr;
}

// Uses index_ even when closed, so a mismatch found after a close still goes to the last
// connection played.
void ScriptedTransport::Mismatch(const std::string& what) { server_->connections_[index_].player.Fail(what); }

void ScriptedTransport::Open(const std::string& host, int port, int, platform::IPVersion) {
  // Advances the peer first, so a connection the peer has already closed counts as closed and may
  // be replaced.
  Connected();
  if (open_) throw platform::EAlreadyConnected();
  // open_ is false here, so this only resets buffers, batching and TLS state left from the
  // previous connection.
  Close();
  // Once every script has been used, further connects are refused, as on a port with no listener.
  if (server_->opened_ >= server_->connections_.size()) throw platform::ESocketError(ECONNREFUSED, "Connection refused");
  index_ = server_->opened_++;
  ScriptedServer::Connection& c = server_->connections_[index_];
  c.host = host;
  c.port = port;
  open_ = true;
  closedByPeer_ = false;
  // Plays the greeting and anything else the script says before it first listens.
  Advance();
}

void ScriptedTransport::Close() {
  if (ScriptedServer::Connection* c = Current()) {
    // A client close counts only if the peer had not closed first. ClientClosed then reports a
    // half-written line or an unmet expectation.
    c->closedByClient = !c->peerClosed;
    if (c->closedByClient) c->player.ClientClosed();
  }
  open_ = false;
  closedByPeer_ = false;
  tls_ = false;
  batchDepth_ = 0;
  buffering_ = false;
  pending_.clear();
  input_.Clear();
}

void ScriptedTransport::NoticePeerClose() {
  open_ = false;
  closedByPeer_ = true;
  tls_ = false;
  // input_ is kept, so replies given before the close can still be read; Connected stays true
  // until they are taken.
  pending_.clear();
}

bool ScriptedTransport::Connected() {
  if (ScriptedServer::Connection* c = Current()) {
    Advance();
    if (c->peerClosed) NoticePeerClose();
  }
  return open_ || !input_.Empty();
}

void ScriptedTransport::RequireOpen() const {
  if (!open_) throw platform::ENotConnected();
}

void ScriptedTransport::Write(std::string_view bytes) {
  RequireOpen();
  pending_.append(bytes);
  // Inside a batch or while buffering, bytes wait in pending_ until EndBatch, a Flush or the next
  // read.
  if (batchDepth_ == 0 && !buffering_) Flush();
}

void ScriptedTransport::WriteLine(std::string_view line) {
  RequireOpen();
  pending_.append(line);
  pending_.append("\r\n");
  if (batchDepth_ == 0 && !buffering_) Flush();
}

void ScriptedTransport::EndBatch() {
  if (batchDepth_ == 0) return;
  if (--batchDepth_ == 0 && !buffering_) Flush();
}

void ScriptedTransport::AbandonBatch() noexcept {
  if (batchDepth_ == 0) return;
  // Only the outermost batch drops its bytes, and only when no buffering holds them as well.
  if (--batchDepth_ == 0 && !buffering_) pending_.clear();
}

void ScriptedTransport::Flush() {
  if (pending_.empty()) return;
  RequireOpen();
  // Counts each delivery, as one send call would be on the TCP transport.
  ++sendCalls_;
  ScriptedServer::Connection& c = *Current();
  c.written += pending_;
  // Bytes written after the peer closed are still recorded in written, but the script no longer
  // hears them.
  if (!c.peerClosed) c.player.Receive(pending_);
  pending_.clear();
  // The lines just delivered may complete what the script was waiting for, so the replies that
  // follow are queued now.
  Advance();
}

void ScriptedTransport::Advance() {
  ScriptedServer::Connection* c = Current();
  if (c == nullptr) return;
  while (!c->peerClosed) {
    // Next consumes the client's lines for every listening step and returns the first peer step,
    // or null while it still needs input.
    const SmtpScript::Step* step = c->player.Next();
    if (step == nullptr) return;
    switch (step->kind) {
      case Kind::Say:
        input_.Append(step->bytes);
        break;
      case Kind::Tls:
      case Kind::Stall:
        return;  // played by StartTls and by a read
      case Kind::Reset:
        c->peerReset = true;
        // A reset is a close that the next read reports as ECONNRESET instead of an orderly end.
        [[fallthrough]];
      case Kind::Close:
        c->peerClosed = true;
        break;
      default:
        return;
    }
    c->player.Performed();
  }
}

std::string ScriptedTransport::ReadLnUntil(Deadline deadline) {
  // Pending commands must reach the peer before waiting, or the reply they unlock never comes.
  Flush();
  std::string line;
  for (;;) {
    Advance();
    if (input_.TakeLine(line)) return line;
    ScriptedServer::Connection* c = Current();
    if (c == nullptr) {
      if (closedByPeer_) throw platform::EConnClosedGracefully();
      throw platform::ENotConnected();
    }
    if (c->peerClosed) {
      const bool reset = c->peerReset;
      NoticePeerClose();
      if (reset) throw platform::ESocketError(ECONNRESET, "Connection reset by peer");
      throw platform::EConnClosedGracefully();
    }
    const SmtpScript::Step* step = c->player.Next();
    if (step != nullptr && step->kind == Kind::Stall) {
      // pausedFor keeps the part of a stall that earlier reads already waited out. For example,
      // with a 300 ms stall and 100 ms to the deadline, the read sleeps 100 ms, records 100 and
      // times out; the next read sleeps the remaining 200 ms and goes on.
      const auto left = step->stall - c->pausedFor;
      const auto now = Clock::now();
      if (now + left > deadline) {
        std::this_thread::sleep_until(deadline);
        c->pausedFor += std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        throw platform::EReadTimeout();
      }
      std::this_thread::sleep_for(left);
      c->pausedFor = std::chrono::milliseconds(0);
      c->player.Performed();
      continue;
    }
    // The peer waits for the client, which waits for the peer: a real
    // connection would sit until the read limit.
    if (deadline == kNoDeadline) Mismatch("the client waits for a reply the script does not give");
    throw platform::EReadTimeout();
  }
}

void ScriptedTransport::StartTls(const platform::TlsOptions& options) {
  RequireOpen();
  Flush();
  ScriptedServer::Connection& c = *Current();
  c.tls = options;
  // Replies that arrived before the handshake are dropped, as they would be on a real TLS upgrade.
  input_.Clear();
  const SmtpScript::Step* next = c.player.Next();
  if (next == nullptr || next->kind != Kind::Tls) {
    Mismatch("TLS started where the script does not start it");
    NoticePeerClose();
    throw platform::ETlsError(platform::TlsFailure::kHandshake, "");
  }
  const SmtpScript::Step step = *next;
  c.player.Performed();
  if (step.tlsFails) {
    NoticePeerClose();
    // After a failed handshake, later reads throw ENotConnected rather than report an orderly
    // close by the peer.
    closedByPeer_ = false;
    throw platform::ETlsError(step.tlsFailure, "");
  }
  // Everything written up to here travelled in clear text; WrittenInClear returns exactly this
  // part.
  c.clearBytes = c.written.size();
  tls_ = true;
  Advance();
}

}  // namespace support
