#pragma once
#include <string>
#include <string_view>
#include <vector>

// What one message in the sending mailbox says about the addresses a
// campaign sent to. No Qt: outside bytes in, a verdict out.
namespace mailbox {

enum class MessageKind {
  kBounce,       // a delivery report or a server's notice of failure or delay
  kUnsubscribe,  // a reply carrying a row's unsubscribe token in its subject
  kAutoReply,    // out of office, auto-replies, reports of success: nothing to do
  kUnclear,      // anything else: a person looks at it, nothing is suppressed
};

// One address a bounce names. `permanent` holds for 5.x.x (and for a
// failure a server calls permanent); a delay or 4.x.x is temporary.
struct BouncedAddress {
  std::string address;          // as the report names it, the recipient we sent to first
  std::string finalAddress;     // where the server tried last, when it says so and it differs
  bool permanent = false;
  std::string status;           // "5.1.1", or the reply code when no enhanced status came
  std::string diagnostic;       // the server's words, for 待确认 and the log
};

struct Verdict {
  MessageKind kind = MessageKind::kUnclear;
  std::vector<BouncedAddress> bounced;  // kBounce: one entry per address the report names
  std::vector<std::string> tokens;      // kUnsubscribe candidates, in the order the subject has them
  std::string from;                     // the sender's bare address, for 待确认
  std::string subject;                  // decoded, UTF-8
  std::string why;                      // a short reason for the log and 待确认
};

// Reads one message as it came from the mailbox (any line ends). Never
// throws for what the bytes hold; a message it cannot parse is unclear.
Verdict ReadMessage(std::string_view bytes);

// The candidates for an unsubscribe token in a subject: "BM" and at least
// four more upper-case letters or digits, standing as a word, after any number
// of Re:/回复:/Fwd:/转发: prefixes.
std::vector<std::string> TokensInSubject(std::string_view subject);

}  // namespace mailbox
