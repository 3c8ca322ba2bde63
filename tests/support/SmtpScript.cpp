/*
 * Describes a peer's half of one SMTP connection and plays it back. SmtpScript's chained calls add
 * steps for what the peer says or does (reply, TLS, stall, close, reset) and for what it expects
 * to hear. ScriptPlayer walks the steps for one connection. Receive collects the client's bytes,
 * and Next uses them up on listening steps one complete line at a time. Next returns the first
 * step the peer must perform, and the caller confirms it with Performed. Every mismatch is stored
 * with its connection and step number and also printed to stderr at once.
 */
#include "SmtpScript.h"

#include <cstdio>

namespace support {

using Kind = SmtpScript::Step::Kind;

// ---- SmtpScript

bool SmtpScript::Step::Listens() const {
  // These steps consume client input; Next handles them itself and never returns one.
  return kind == Kind::Hear || kind == Kind::HearSecret || kind == Kind::HearMessage || kind == Kind::HearAnyMessage ||
         kind == Kind::HearTlsHello;
}

SmtpScript& SmtpScript::Say(std::string_view reply) {
  std::string bytes;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = reply.find('\n', start);
    // Each LF-separated piece gets its own CR LF, so "250-a\n250 b" becomes two CR LF lines. A
    // trailing "\n" adds an empty CR LF line.
    bytes.append(reply.substr(start, end - start));
    bytes.append("\r\n");
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return SayRaw(std::move(bytes));
}

SmtpScript& SmtpScript::SayRaw(std::string bytes) {
  steps_.emplace_back(Kind::Say, std::move(bytes));
  return *this;
}

SmtpScript& SmtpScript::Hear(std::string_view line) {
  steps_.emplace_back(Kind::Hear, std::string(line) + "\r\n");
  return *this;
}

SmtpScript& SmtpScript::Hear(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) Hear(line);
  return *this;
}

SmtpScript& SmtpScript::HearSecret() {
  steps_.emplace_back(Kind::HearSecret);
  return *this;
}

SmtpScript& SmtpScript::HearMessage(std::string text) {
  // The expected text is compared together with its terminating dot line, so the text must end in
  // CR LF for the lines to match.
  steps_.emplace_back(Kind::HearMessage, std::move(text) + ".\r\n");
  return *this;
}

SmtpScript& SmtpScript::HearAnyMessage() {
  steps_.emplace_back(Kind::HearAnyMessage);
  return *this;
}

SmtpScript& SmtpScript::HearTlsHello() {
  steps_.emplace_back(Kind::HearTlsHello);
  return *this;
}

SmtpScript& SmtpScript::StartTls() {
  steps_.emplace_back(Kind::Tls);
  return *this;
}

SmtpScript& SmtpScript::FailTls(platform::TlsFailure reason) {
  Step& step = steps_.emplace_back(Kind::Tls);
  step.tlsFails = true;
  step.tlsFailure = reason;
  return *this;
}

SmtpScript& SmtpScript::Stall(std::chrono::milliseconds time) {
  // emplace_back returns the new step, so its stall time is set in place.
  steps_.emplace_back(Kind::Stall).stall = time;
  return *this;
}

SmtpScript& SmtpScript::Close() {
  steps_.emplace_back(Kind::Close);
  return *this;
}

SmtpScript& SmtpScript::Reset() {
  steps_.emplace_back(Kind::Reset);
  return *this;
}

// ---- ScriptPlayer

ScriptPlayer::ScriptPlayer(SmtpScript script, std::size_t connection)
    : script_(std::move(script)), connection_(connection) {}

void ScriptPlayer::Receive(std::string_view bytes) {
  // Once a TLS hello has been heard, the player is deaf: the encrypted bytes that follow are not
  // read as lines.
  if (!deaf_) unread_.append(bytes);
}

bool ScriptPlayer::TakeLine(std::string& line) {
  const std::size_t lf = unread_.find('\n');
  if (lf == std::string::npos) return false;
  // The line keeps its LF; an unfinished line stays in unread_ until more bytes arrive.
  line = unread_.substr(0, lf + 1);
  unread_.erase(0, lf + 1);
  return true;
}

void ScriptPlayer::Fail(const std::string& what) {
  // Steps are numbered from 1 in messages, while step_ counts from 0.
  std::string text = "connection " + std::to_string(connection_) + ", step " + std::to_string(step_ + 1) + ": " + what;
  // Also at once on stderr: a client that then hangs still shows why.
  std::fprintf(stderr, "scripted peer: %s\n", text.c_str());
  mismatches_.push_back(std::move(text));
}

void ScriptPlayer::Compare(std::string_view expected, std::string_view got) {
  if (expected == got) return;
  Fail("the client sent a line other than the script's\n  expected " + Shown(expected) + "\n  got      " +
       Shown(got));
}

const SmtpScript::Step* ScriptPlayer::Next() {
  const std::vector<SmtpScript::Step>& steps = script_.Steps();
  std::string line;
  while (step_ < steps.size()) {
    const SmtpScript::Step& step = steps[step_];
    if (!step.Listens()) return &step;
    if (step.kind == Kind::HearTlsHello) {
      // A TLS record: content type 22 (handshake), then major version 3.
      if (unread_.size() < 2) return nullptr;
      // On a mismatch, the failure is still recorded and the step is still passed, so the script
      // goes on.
      if (unread_[0] != '\x16' || unread_[1] != '\x03') Fail("no TLS handshake, but " + Shown(unread_));
      unread_.clear();
      deaf_ = true;
      ++step_;
      continue;
    }
    if (!TakeLine(line)) return nullptr;
    switch (step.kind) {
      case Kind::Hear:
        Compare(step.bytes, line);
        break;
      case Kind::HearSecret:
        // The content of a login line is not compared. Since TakeLine always ends a line at LF,
        // this rejects only a missing CR or a CR inside the line.
        if (!line.ends_with("\r\n") || line.find('\r') != line.size() - 2) {
          Fail("a line of login data is not one line ended by CR LF: " + Shown(line));
        }
        break;
      case Kind::HearMessage:
      case Kind::HearAnyMessage:
        message_ += line;
        if (line != ".\r\n") {
          if (step.kind == Kind::HearAnyMessage && !line.ends_with("\r\n")) {
            Fail("a message line without CR LF: " + Shown(line));
          }
          // step_ is not advanced, so every following line is added to message_ until the dot
          // line.
          continue;  // the same step hears on
        }
        // HearAnyMessage checks only the line ends; HearMessage compares the whole text, dot line
        // included.
        if (step.kind == Kind::HearMessage) Compare(step.bytes, message_);
        message_.clear();
        break;
      default:
        break;
    }
    ++step_;
  }
  while (TakeLine(line)) Fail("the script has ended, yet the client sent " + Shown(line));
  return nullptr;
}

void ScriptPlayer::Performed() {
  // Never moves past the end, so a call after the script has ended does nothing.
  if (step_ < script_.Steps().size()) ++step_;
}

void ScriptPlayer::ClientClosed() {
  // Consumes every complete line first, so only a partial line can be left in unread_.
  Next();
  if (!unread_.empty()) Fail("the client closed in the middle of a line: " + Shown(unread_));
  unread_.clear();
  if (const std::string awaited = Awaited(); !awaited.empty()) Fail("the client closed where the script expects " + awaited);
}

std::string ScriptPlayer::Awaited() const {
  if (Ended()) return {};
  const SmtpScript::Step& step = script_.Steps()[step_];
  switch (step.kind) {
    case Kind::Hear: return Shown(step.bytes);
    case Kind::HearSecret: return "a line of login data";
    case Kind::HearMessage:
    case Kind::HearAnyMessage: return "the message text up to its \".\" line";
    case Kind::HearTlsHello: return "a TLS handshake";
    // Peer steps await nothing from the client, so an open connection stopped at one of them is
    // not reported by Mismatches.
    default: return {};
  }
}

std::string Shown(std::string_view bytes) {
  std::string out = "\"";
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        // Other control bytes and bytes outside ASCII are shown as two uppercase hex digits after
        // \x; printable ASCII is kept as it is.
        if (byte < 0x20 || byte >= 0x7f) {
          static constexpr char kHex[] = "0123456789ABCDEF";
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xf];
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string CrLf(std::initializer_list<std::string_view> lines) {
  // An empty list gives an empty string; otherwise each line is followed by CR LF, the last one
  // too.
  std::string out;
  for (std::string_view line : lines) {
    out.append(line);
    out.append("\r\n");
  }
  return out;
}

}  // namespace support
