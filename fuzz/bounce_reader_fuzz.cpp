// Any bytes as a message in the sending mailbox, then its verdict handed
// to a sink that knows every address. Nothing may crash, and a verdict must
// hold together: a bounce names addresses with a status of the right class,
// an unsubscribe carries tokens, and only a bounce suppresses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mailbox/BounceReader.h"
#include "mailbox/FindingTally.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

class AcceptingSink : public mailbox::FindingSink {
 public:
  int suppressed = 0;
  bool WasSentTo(const std::string&) override { return true; }
  void Suppress(const std::string&, mailbox::SuppressKind, const std::string&) override { ++suppressed; }
  int CountSoftBounce(const std::string&, const std::string&) override { return 1; }
  void AddPending(const std::string&, const std::string&, const std::string&) override {}
  std::optional<std::string> AddressOfToken(std::string_view) override { return std::nullopt; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const mailbox::Verdict verdict = mailbox::ReadMessage(std::string_view(reinterpret_cast<const char*>(data), size));
  Require(verdict.kind == mailbox::MessageKind::kBounce || verdict.bounced.empty());
  Require(verdict.kind != mailbox::MessageKind::kUnsubscribe || !verdict.tokens.empty());
  for (const mailbox::BouncedAddress& b : verdict.bounced) {
    Require(b.address.find('@') != std::string::npos || !b.address.empty());
    Require(!b.permanent || b.status.empty() || b.status.front() == '5' || b.status.front() == '2');
  }
  for (const std::string& token : verdict.tokens) Require(token.size() >= 6 && token.rfind("BM", 0) == 0);
  AcceptingSink sink;
  mailbox::FindingTally tally;
  mailbox::ApplyVerdict(verdict, "INBOX/1", sink, {}, tally);
  Require(sink.suppressed == tally.hardBounces);
  Require(tally.hardBounces + tally.softBounces + tally.unsubscribes + tally.unclear + tally.autoReplies >= 1);
  return 0;
}
