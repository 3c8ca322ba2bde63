#include "ScriptedTransport.h"

#include <cerrno>
#include <thread>

namespace support {

using Kind = Script::Step::Kind;

// ---- Script

Script& Script::Say(std::string_view reply) {
  std::string bytes;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = reply.find('\n', start);
    bytes.append(reply.substr(start, end - start));
    bytes.append("\r\n");
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return SayRaw(std::move(bytes));
}

Script& Script::SayRaw(std::string bytes) {
  steps_.emplace_back(Kind::Say, std::move(bytes));
  return *this;
}

Script& Script::Hear(std::string line) {
  steps_.emplace_back(Kind::Hear, std::move(line), 1);
  return *this;
}

Script& Script::HearAny(int count) {
  steps_.emplace_back(Kind::HearAny, std::string(), count);
  return *this;
}

Script& Script::HearData() {
  steps_.emplace_back(Kind::HearData);
  return *this;
}

Script& Script::StartTls() {
  steps_.emplace_back(Kind::Tls);
  return *this;
}

Script& Script::FailTls(platform::TlsFailure reason) {
  Step step(Kind::Tls);
  step.tlsFails = true;
  step.tlsFailure = reason;
  steps_.push_back(step);
  return *this;
}

Script& Script::Pause(std::chrono::milliseconds time) {
  Step step(Kind::Pause);
  step.pause = time;
  steps_.push_back(step);
  return *this;
}

Script& Script::Close() {
  steps_.emplace_back(Kind::Close);
  return *this;
}

// ---- ScriptedServer

ScriptedServer::ScriptedServer(std::vector<Script> connections) {
  for (Script& script : connections) {
    Connection& c = connections_.emplace_back();
    c.script = std::move(script);
  }
}

std::function<std::unique_ptr<platform::Transport>()> ScriptedServer::Factory(
    const std::shared_ptr<ScriptedServer>& server) {
  return [server] { return std::make_unique<ScriptedTransport>(server); };
}

const ScriptedServer::Connection& ScriptedServer::At(std::size_t index) const { return connections_.at(index); }

std::string ScriptedServer::Written(std::size_t index) const { return At(index).written; }

std::string ScriptedServer::WrittenInClear(std::size_t index) const {
  const Connection& c = At(index);
  return c.written.substr(0, c.clearBytes);
}

const platform::TlsOptions& ScriptedServer::TlsOptionsOf(std::size_t index) const { return At(index).tls; }
const std::string& ScriptedServer::HostOf(std::size_t index) const { return At(index).host; }
int ScriptedServer::PortOf(std::size_t index) const { return At(index).port; }

bool ScriptedServer::Played(std::size_t index) const {
  const Connection& c = At(index);
  return c.step >= c.script.Steps().size();
}

bool ScriptedServer::ClosedByClient(std::size_t index) const { return At(index).closedByClient; }

// ---- ScriptedTransport

ScriptedServer::Connection* ScriptedTransport::Current() {
  return open_ ? &server_->connections_[index_] : nullptr;
}

void ScriptedTransport::Mismatch(const std::string& what) {
  server_->mismatches_.push_back("connection " + std::to_string(index_) + ": " + what);
}

void ScriptedTransport::Open(const std::string& host, int port, int, platform::IPVersion) {
  Connected();
  if (open_) throw platform::EAlreadyConnected();
  Close();
  if (server_->opened_ >= server_->connections_.size()) throw platform::ESocketError(ECONNREFUSED, "Connection refused");
  index_ = server_->opened_++;
  ScriptedServer::Connection& c = server_->connections_[index_];
  c.host = host;
  c.port = port;
  open_ = true;
  closedByPeer_ = false;
  heardInStep_ = 0;
  Advance();
}

void ScriptedTransport::Close() {
  if (ScriptedServer::Connection* c = Current()) c->closedByClient = !c->peerClosed;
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
  if (--batchDepth_ == 0 && !buffering_) pending_.clear();
}

void ScriptedTransport::Flush() {
  if (pending_.empty()) return;
  RequireOpen();
  ++sendCalls_;
  ScriptedServer::Connection& c = *Current();
  c.written += pending_;
  if (!c.peerClosed) {
    // Complete lines go to the peer; the rest waits for its line end.
    c.partialLine += pending_;
    std::size_t start = 0;
    for (std::size_t lf; (lf = c.partialLine.find("\r\n", start)) != std::string::npos; start = lf + 2) {
      c.unheard.push_back(c.partialLine.substr(start, lf - start));
    }
    c.partialLine.erase(0, start);
  }
  pending_.clear();
  Advance();
}

bool ScriptedTransport::HearLine(ScriptedServer::Connection& c, const Script::Step& step, int& heard) {
  if (c.unheard.empty()) return false;
  const std::string line = std::move(c.unheard.front());
  c.unheard.pop_front();
  if (step.kind == Kind::Hear && line != step.bytes) Mismatch("expected \"" + step.bytes + "\", got \"" + line + "\"");
  ++heard;
  return true;
}

void ScriptedTransport::Advance() {
  ScriptedServer::Connection* c = Current();
  if (c == nullptr) return;
  const std::vector<Script::Step>& steps = c->script.Steps();
  while (c->step < steps.size() && !c->peerClosed) {
    const Script::Step& step = steps[c->step];
    switch (step.kind) {
      case Kind::Say:
        input_.Append(step.bytes);
        break;
      case Kind::Hear:
      case Kind::HearAny:
        while (heardInStep_ < step.count) {
          if (!HearLine(*c, step, heardInStep_)) return;
        }
        heardInStep_ = 0;
        break;
      case Kind::HearData: {
        int heard = 0;
        bool dot = false;
        while (!dot && !c->unheard.empty()) {
          dot = c->unheard.front() == ".";
          HearLine(*c, step, heard);
        }
        if (!dot) return;
        break;
      }
      case Kind::Tls:
      case Kind::Pause:
        return;  // played by StartTls and by a read
      case Kind::Close:
        c->peerClosed = true;
        break;
    }
    ++c->step;
  }
}

std::string ScriptedTransport::ReadLnUntil(Deadline deadline) {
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
      NoticePeerClose();
      throw platform::EConnClosedGracefully();
    }
    const std::vector<Script::Step>& steps = c->script.Steps();
    if (c->step < steps.size() && steps[c->step].kind == Kind::Pause) {
      const auto left = steps[c->step].pause - c->pausedFor;
      const auto now = Clock::now();
      if (now + left > deadline) {
        std::this_thread::sleep_until(deadline);
        c->pausedFor += std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        throw platform::EReadTimeout();
      }
      std::this_thread::sleep_for(left);
      c->pausedFor = std::chrono::milliseconds(0);
      ++c->step;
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
  input_.Clear();
  const std::vector<Script::Step>& steps = c.script.Steps();
  if (c.step >= steps.size() || steps[c.step].kind != Kind::Tls) {
    Mismatch("TLS started where the script does not start it");
    NoticePeerClose();
    throw platform::ETlsError(platform::TlsFailure::kHandshake, "");
  }
  const Script::Step& step = steps[c.step++];
  if (step.tlsFails) {
    NoticePeerClose();
    closedByPeer_ = false;
    throw platform::ETlsError(step.tlsFailure, "");
  }
  c.clearBytes = c.written.size();
  tls_ = true;
  Advance();
}

}  // namespace support
