#pragma once
#include <QString>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/TransportErrors.h"

namespace smtp {
class TSMTPBase;
}

namespace campaign {

// How a row ended in a run.
enum class RowResult {
  Sent,     // the server took the message
  Failed,   // it did not; the reason says why
  Unknown,  // the message was handed over but no answer came after the final "."
  NotSent,  // the run ended (stop, pause, quota) before the row was sent
};

// What went wrong, in words a journal and a CSV keep for good: CauseName
// gives each a stable lower-case ASCII name, which never changes once
// written (rename a value here, never its name).
enum class FailureCause {
  None,               // ""                     nothing went wrong (yet)
  Connect,            // "connect"              no connection to the server
  Tls,                // "tls"                  the TLS handshake failed
  Certificate,        // "certificate"          the server's certificate was not accepted
  TlsUnavailable,     // "tls-unavailable"      the server would not (or could not now) encrypt
  Login,              // "login"                the login was refused or impossible
  SenderRefused,      // "sender-refused"       MAIL FROM refused
  RecipientRefused,   // "recipient-refused"    RCPT TO refused
  MessageRefused,     // "message-refused"      DATA or the message itself refused
  Size,               // "size"                 the message is over the server's limit
  RateOrQuota,        // "rate-or-quota"        too fast, or the account may send no more
  Greylisted,         // "greylisted"           a first try from an unknown sender, put off
  ServerRefused,      // "server-refused"       the greeting, the hello or another command refused
  TimeoutBeforeData,  // "timeout-before-data"  no answer in time, before the message went out
  UnknownAfterData,   // "unknown-after-data"   the message went out, its answer never came
  ServerClosed,       // "server-closed"        the server closed the connection
  ConnectionLost,     // "connection-lost"      the network failed during the dialogue
  Stopped,            // "stopped"              the user stopped the run
  LocalFile,          // "local-file"           a file of the message (an attachment) could not be read
  BadAddress,         // "bad-address"          an address the client refuses to send to
  Other,              // "other"                anything else the client raised
  Suppressed,         // "suppressed"           on the list of addresses that get no more mail: not sent
  TooManyConnections, // "too-many-connections" the provider wants fewer connections at once (163: 421 HL:ICC)
  SendingTooOften,    // "sending-too-often"    the provider wants a long pause (163: 451 MI:SFQ, QQ: Ip frequency limited)
  ContentSpam,        // "content-spam"         the provider judged the content spam (163: 554 DT:SPM, QQ: content denied)
  SendingQuota,       // "sending-quota"        the account's sending quota is used up (QQ, Exmail)
};

std::string_view CauseName(FailureCause cause);
// The cause of a name CauseName gives; nothing for any other text.
std::optional<FailureCause> CauseFromName(std::string_view name);
// The cause of what a journal or a reasons CSV stored: a name CauseName
// gives, or the exception class name stored before causes existed
// ("ESMTPReplyError", "EReadTimeout", ...), for which the reply code,
// enhanced code and text tell a refused login from a refused recipient.
FailureCause StoredCause(std::string_view stored, int code, std::string_view enhancedCode, std::string_view text);

// Why a row failed: the cause, and for a server's refusal its code,
// enhanced code and text.
struct FailureReason {
  FailureCause cause = FailureCause::None;
  int code = 0;              // the server's reply code; 0 when none came
  std::string enhancedCode;  // "5.7.8"; empty when the reply had none
  // The server's text, lines joined by blanks (its bytes as they came);
  // else the client's own words in Chinese, in the code page. Never holds
  // control characters.
  std::string text;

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
  FewerConnections,  // the provider refuses this many connections: go on with one
  LongPause,         // the provider wants a pause of some minutes before the next message
  Spam,              // the provider judged the message spam: every row would be refused alike
};

struct RowOutcome {
  RowResult result = RowResult::Sent;
  FailureReason reason;
  FailureKind kind = FailureKind::Permanent;
  // The row's SMTP dialogue, a line each, "C: " for the client and "S: "
  // for the server, a login's data masked. Kept for a row that did not go
  // out, and for every row when the settings ask.
  std::string trace;
  // What the user may settle before the next attempt: the certificate of a
  // server no trusted issuer vouches for (trusting it pins it), and a login
  // refused because it would have crossed in the clear.
  platform::PeerCertificate untrustedCertificate;
  bool plainLoginRefused = false;

  // The dialogue is how the row went, not what came of it.
  bool operator==(const RowOutcome& other) const {
    return result == other.result && reason == other.reason && kind == other.kind;
  }
};

// The reason of the exception in flight's kind. With the client that
// raised it, the step of the dialogue tells what a refusal refused, and a
// connection lost after the message's final "." (the client's
// MessageAwaitsReply) is UnknownAfterData.
FailureReason DescribeFailure(const std::exception& error);
FailureReason DescribeFailure(const std::exception& error, const smtp::TSMTPBase& client);
// Judges a reason; `loggingIn` says the failure came while logging in.
FailureKind ClassifyFailure(const FailureReason& reason, bool loggingIn);
// The connection broke or timed out (before or after the message).
bool IsTransportFailure(const FailureReason& reason);
// The server says for good that the mailbox does not exist (5.1.1, 5.1.0,
// 5.2.1, or an old server's "550 user unknown"): the address gets no more
// mail. A policy, quota or spam refusal (5.7.x) says nothing of the
// mailbox, and a temporary one may be gone tomorrow.
bool IsHardBounce(const FailureReason& reason);

// The short Chinese form a user reads: "认证失败 (535 5.7.8)",
// "收件人被拒绝 (550 5.1.1)", "无法连接服务器".
QString ReasonLabel(const FailureReason& reason);
// The label and the text after it, for a tooltip, a summary line, a log or
// a CSV: "收件人被拒绝 (550 5.1.1)：no such user".
QString ReasonDetail(const FailureReason& reason);

}  // namespace campaign
