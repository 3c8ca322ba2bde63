#pragma once
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TransportErrors.h"

namespace support {

// What a scripted SMTP peer does on one connection, in order: the one
// language of both peers, the in-process transport (ScriptedTransport.h)
// and the server on a loopback socket (FakeSmtpServer.h).
//
// The peer hears exactly: every line the client writes is compared byte
// for byte with the line the script expects, CR LF included, and a line
// the script does not expect (also one after its end) is a mismatch. The
// only lines a script may leave unnamed are login data (HearSecret) and a
// message text that the test checks on its own (HearAnyMessage); both
// must be asked for by name.
class SmtpScript {
 public:
  // The peer sends the lines of `reply` (separated by "\n"), each followed
  // by CR LF.
  SmtpScript& Say(std::string_view reply);
  // The peer sends the bytes exactly as given.
  SmtpScript& SayRaw(std::string bytes);
  // The client writes exactly `line` followed by CR LF.
  SmtpScript& Hear(std::string_view line);
  // The client writes `lines`, each followed by CR LF, before the peer
  // does anything else: a pipelined group.
  SmtpScript& Hear(std::initializer_list<std::string_view> lines);
  // The client writes one line of login data that the test keeps out of
  // the script on purpose; it must still end in CR LF.
  SmtpScript& HearSecret();
  // The client writes exactly `text` and then the "." line.
  SmtpScript& HearMessage(std::string text);
  // The client writes a message text, whatever it says, up to the "." line;
  // each of its lines must end in CR LF.
  SmtpScript& HearAnyMessage();
  // The client begins a TLS handshake, bytes that are no lines: a
  // handshake record must come; the peer hears nothing more after it.
  SmtpScript& HearTlsHello();
  // The client switches to TLS here; with a failure, the switch fails so.
  // Only the in-process transport can play these.
  SmtpScript& StartTls();
  SmtpScript& FailTls(platform::TlsFailure reason);
  // The peer is silent this long.
  SmtpScript& Stall(std::chrono::milliseconds time);
  // The peer closes; what it said before can still be read.
  SmtpScript& Close();
  // The peer aborts the connection with a reset.
  SmtpScript& Reset();

  struct Step {
    enum class Kind { Say, Hear, HearSecret, HearMessage, HearAnyMessage, HearTlsHello, Tls, Stall, Close, Reset };
    explicit Step(Kind k, std::string b = {}) : kind(k), bytes(std::move(b)) {}
    Kind kind;
    std::string bytes;  // said, or expected with its CR LF
    std::chrono::milliseconds stall{0};
    bool tlsFails = false;
    platform::TlsFailure tlsFailure = platform::TlsFailure::kHandshake;
    bool Listens() const;
  };
  const std::vector<Step>& Steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

// Plays one connection's script against the bytes its client writes; both
// drivers hear through it, so they compare in the same way.
class ScriptPlayer {
 public:
  ScriptPlayer(SmtpScript script, std::size_t connection);

  // Bytes the client wrote, in order.
  void Receive(std::string_view bytes);
  // Plays every listening step that the client's lines so far complete and
  // gives the step the peer must now perform itself (say, stall, TLS,
  // close, reset); nullptr while it waits for the client, or at the end.
  // Lines after the end are mismatches.
  const SmtpScript::Step* Next();
  // The step Next() gave is done.
  void Performed();
  // Every step was played.
  bool Ended() const { return step_ >= script_.Steps().size(); }
  // The client closed: a line the script still waits for, or half a line
  // written, is a mismatch.
  void ClientClosed();
  // What the script waits to hear from the client now, or "" when it
  // waits for nothing.
  std::string Awaited() const;
  // Records a way the client differs from the script.
  void Fail(const std::string& what);

  const std::vector<std::string>& Mismatches() const { return mismatches_; }

 private:
  bool TakeLine(std::string& line);
  void Compare(std::string_view expected, std::string_view got);

  SmtpScript script_;
  std::size_t connection_;
  std::size_t step_ = 0;
  std::string unread_;
  std::string message_;  // the message text heard so far
  bool deaf_ = false;    // after a TLS hello: the rest is no lines
  std::vector<std::string> mismatches_;
};

// `bytes` readable in a failure: quoted, with CR, LF and other control and
// 8-bit bytes written as escapes.
std::string Shown(std::string_view bytes);

// The lines each followed by CR LF: what a client writes.
std::string CrLf(std::initializer_list<std::string_view> lines);

}  // namespace support
