/*
 * Turns one message's Verdict into calls on a FindingSink and adds to the counters of a
 * FindingTally. ApplyVerdict chooses by the verdict's kind. Bounces act only on addresses the sink
 * says were sent to. An unsubscribe uses the first token that resolves. A message that proves
 * nothing goes to AddPending, with a detail built by PendingDetail. The counters only grow, so one
 * tally can add up many messages; Summary reports four of them and leaves out autoReplies.
 */
#include "mailbox/FindingTally.h"

namespace mailbox {

std::string_view SuppressKindName(SuppressKind kind) {
  switch (kind) {
    case SuppressKind::kUnsubscribed: return "退订";
    case SuppressKind::kHardBounce: return "硬退信";
    case SuppressKind::kRepeatedSoftBounce: return "多次软退信";
  }
  // Reached only when kind holds a value outside the three enumerators; it then gets an empty
  // name.
  return "";
}

std::string FindingTally::Summary() const {
  return "新增硬退信 " + std::to_string(hardBounces) + "，退订 " + std::to_string(unsubscribes) + "，软退信 " +
         std::to_string(softBounces) + "，无法识别 " + std::to_string(unclear);
}

namespace {

std::string PendingDetail(const Verdict& verdict, std::string_view extra) {
  std::string detail = verdict.why;
  if (!extra.empty()) detail.append("：").append(extra);
  if (!verdict.subject.empty()) detail.append("（主题：").append(verdict.subject.substr(0, 200)).append("）");
  return detail;
}

// The address of a bounce this program sent to: the original recipient,
// else the final one when the server rewrote it.
const std::string* OurAddress(const BouncedAddress& bounced, FindingSink& sink) {
  // The original recipient is tried first, so when both addresses were sent to, the suppression
  // falls on the original one.
  if (sink.WasSentTo(bounced.address)) return &bounced.address;
  if (!bounced.finalAddress.empty() && sink.WasSentTo(bounced.finalAddress)) return &bounced.finalAddress;
  return nullptr;
}

}  // namespace

void ApplyVerdict(const Verdict& verdict, const std::string& source, FindingSink& sink, const ApplyOptions& options,
                  FindingTally& tally) {
  switch (verdict.kind) {
    case MessageKind::kBounce: {
      bool anyOurs = false;
      for (const BouncedAddress& bounced : verdict.bounced) {
        const std::string* ours = OurAddress(bounced, sink);
        if (ours == nullptr) continue;
        anyOurs = true;
        if (bounced.permanent) {
          sink.Suppress(*ours, SuppressKind::kHardBounce, source);
          ++tally.hardBounces;
        } else {
          // The soft bounce is counted even when it leads to suppression: with the limit at 3, the
          // call that returns 3 suppresses the address as repeated, and softBounces still rises
          // while hardBounces does not.
          ++tally.softBounces;
          if (sink.CountSoftBounce(*ours, source) >= options.softBounceLimit)
            sink.Suppress(*ours, SuppressKind::kRepeatedSoftBounce, source);
        }
      }
      // One pending line per message, filed under the sender rather than under each named address.
      if (!anyOurs) {
        // Nobody we sent to: forged, or a bounce of mail this program did not send.
        ++tally.unclear;
        sink.AddPending(verdict.from, PendingDetail(verdict, "退信中的地址不是本程序发送过的收件人"), source);
      }
      return;
    }
    case MessageKind::kUnsubscribe:
      for (const std::string& token : verdict.tokens) {
        if (const std::optional<std::string> address = sink.AddressOfToken(token)) {
          sink.Suppress(*address, SuppressKind::kUnsubscribed, source);
          ++tally.unsubscribes;
          // Stops at the first token that resolves, so later tokens are ignored and at most one
          // address is unsubscribed per message.
          return;
        }
      }
      // Also reached when the subject held no tokens at all.
      ++tally.unclear;
      sink.AddPending(verdict.from, PendingDetail(verdict, "主题中的退订码无效"), source);
      return;
    case MessageKind::kAutoReply:
      ++tally.autoReplies;
      return;
    case MessageKind::kUnclear:
      ++tally.unclear;
      sink.AddPending(verdict.from, PendingDetail(verdict, {}), source);
      return;
  }
}

}  // namespace mailbox
