#pragma once
#include <QString>
#include <exception>
#include <string>

namespace campaign {

// How a row ended in a run.
enum class RowResult {
  Sent,     // the server took the message
  Failed,   // it did not; the reason says why
  Unknown,  // the message was handed over but no answer came after the final "."
  NotSent,  // the run ended (stop, pause, quota) before the row was sent
};

// Why a row failed, as the client raised it: the exception's class, and
// for a server's refusal its code, enhanced code and text.
struct FailureReason {
  std::string errorClass;    // "ESMTPReplyError", "ESocketError", ...
  int code = 0;              // the server's reply code; 0 when none came
  std::string enhancedCode;  // "5.7.8"; empty when the reply had none
  std::string text;          // the server's text, lines joined by blanks; else the exception's message

  bool operator==(const FailureReason&) const = default;
};

// What the run has learnt about the server from a failure.
enum class FailureKind {
  Permanent,  // the row failed for good
  Temporary,  // a 4xx reply or a lost connection: worth another try later
  Rate,       // the server asks to send slower (421, 4.7.x)
  Quota,      // the account is blocked or its daily quota used up
  Login,      // the server refused the login: every row would fail alike
  Unreachable,  // the first connection of a run failed: the server field is wrong or the server down
};

struct RowOutcome {
  RowResult result = RowResult::Sent;
  FailureReason reason;
  FailureKind kind = FailureKind::Permanent;
  // The row's SMTP dialogue, a line each, "C: " for the client and "S: "
  // for the server, a login's data masked. Kept for a row that did not go
  // out, and for every row when the settings ask.
  std::string trace;

  // The dialogue is how the row went, not what came of it.
  bool operator==(const RowOutcome& other) const {
    return result == other.result && reason == other.reason && kind == other.kind;
  }
};

// The reason of the exception in flight's kind. Call inside a catch block.
FailureReason DescribeFailure(const std::exception& error);
// Judges a reason; `loggingIn` says the failure came while logging in.
FailureKind ClassifyFailure(const FailureReason& reason, bool loggingIn);
// A class of the transport: the connection broke or timed out.
bool IsTransportFailure(const FailureReason& reason);

// The short Chinese form a user reads: "认证失败 (535 5.7.8)",
// "收件人被拒绝 (550 5.1.1)", "连接失败 (...)".
QString ReasonLabel(const FailureReason& reason);
// The label and the server's text, for a tooltip or a summary line.
QString ReasonDetail(const FailureReason& reason);

}  // namespace campaign
