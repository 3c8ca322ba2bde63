// What a verdict does to the suppression list: only addresses this program
// sent to, soft bounces only once they repeat, tokens only when they are
// known, everything else before a person.
#include <gtest/gtest.h>

#include "RecordingSink.h"
#include "mailbox/FindingTally.h"

namespace mailbox {
namespace {

// The sender is MAILER-DAEMON, and that address is what lands in pending when no bounced address
// counts.
Verdict Bounce(std::vector<BouncedAddress> bounced) {
  Verdict v;
  v.kind = MessageKind::kBounce;
  v.from = "MAILER-DAEMON@mx.example";
  v.bounced = std::move(bounced);
  return v;
}

TEST(ApplyVerdict, HardBounceSuppressesOnlyAddressesWeSentTo) {
  test::RecordingSink sink;
  sink.sentTo = {"ours@example.com", "alias-target@example.com"};
  FindingTally tally;
  // The second field of a bounced address is checked against sentTo when the first is not in it.
  // "rewritten" was never sent to, but its second field was, so that second address is the one
  // suppressed. "stranger" matches neither and is dropped.
  ApplyVerdict(Bounce({{"ours@example.com", "", true, "5.1.1", ""},
                       {"stranger@example.com", "", true, "5.1.1", ""},
                       {"rewritten@example.com", "alias-target@example.com", true, "5.1.1", ""}}),
               "INBOX/1", sink, {}, tally);
  // Each suppression is recorded as the address followed by its reason, and the tally counts the
  // two addresses that matched.
  EXPECT_EQ(sink.suppressed, (std::vector<std::string>{"ours@example.com 硬退信", "alias-target@example.com 硬退信"}));
  EXPECT_EQ(tally.hardBounces, 2);
  EXPECT_TRUE(sink.pending.empty());
}

TEST(ApplyVerdict, ForgedBounceSilencesNobodyAndGoesBeforeAPerson) {
  test::RecordingSink sink;
  FindingTally tally;
  // sentTo is empty, so the bounced address is not suppressed. The verdict goes to pending under
  // its sender and counts as unclear, not as a hard bounce.
  ApplyVerdict(Bounce({{"victim@example.com", "", true, "5.1.1", ""}}), "INBOX/7", sink, {}, tally);
  EXPECT_TRUE(sink.suppressed.empty());
  EXPECT_EQ(sink.pending, std::vector<std::string>{"MAILER-DAEMON@mx.example"});
  EXPECT_EQ(tally.unclear, 1);
  EXPECT_EQ(tally.hardBounces, 0);
}

TEST(ApplyVerdict, SoftBouncesSuppressAtTheLimitAcrossMessages) {
  // With limit 1 the first soft bounce already suppresses. With limit 3, INBOX/1 seen twice counts
  // once, INBOX/2 makes two and Bounces/3 makes three, so suppression comes only at the last call.
  for (const int limit : {1, 3}) {
    test::RecordingSink sink;
    sink.sentTo = {"full@example.com"};
    FindingTally tally;
    const Verdict soft = Bounce({{"full@example.com", "", false, "4.2.2", ""}});
    // {limit} builds the options argument, whose first member is the soft-bounce limit.
    ApplyVerdict(soft, "INBOX/1", sink, {limit}, tally);
    ApplyVerdict(soft, "INBOX/1", sink, {limit}, tally);  // the same message again counts once
    EXPECT_EQ(sink.suppressed.empty(), limit > 1) << limit;
    ApplyVerdict(soft, "INBOX/2", sink, {limit}, tally);
    EXPECT_EQ(sink.suppressed.empty(), limit > 1) << limit;
    ApplyVerdict(soft, "Bounces/3", sink, {limit}, tally);
    ASSERT_FALSE(sink.suppressed.empty()) << limit;
    EXPECT_EQ(sink.suppressed.back(), "full@example.com 多次软退信");
  }
}

TEST(ApplyVerdict, UnsubscribeNeedsAKnownToken) {
  test::RecordingSink sink;
  sink.tokens = {{"BMKNOWN1", "reader@example.com"}};
  FindingTally tally;
  Verdict v;
  v.kind = MessageKind::kUnsubscribe;
  v.from = "forwarder@example.com";
  v.tokens = {"BMNOPE12", "BMKNOWN1"};
  // Unknown tokens are skipped, while the known one suppresses its row's address.
  ApplyVerdict(v, "INBOX/3", sink, {}, tally);
  // The row's address, not the sender's: a reply may come from another box.
  EXPECT_EQ(sink.suppressed, std::vector<std::string>{"reader@example.com 退订"});
  v.tokens = {"BMNOPE12"};
  // When no token is known, nothing is suppressed and the sender goes to pending. The tally then
  // shows one unsubscribe and one unclear.
  ApplyVerdict(v, "INBOX/4", sink, {}, tally);
  EXPECT_EQ(sink.suppressed.size(), 1u);
  EXPECT_EQ(sink.pending, std::vector<std::string>{"forwarder@example.com"});
  EXPECT_EQ(tally.Summary(), "新增硬退信 0，退订 1，软退信 0，无法识别 1");
}

TEST(ApplyVerdict, AutoRepliesAreIgnoredAndUnclearGoesBeforeAPerson) {
  test::RecordingSink sink;
  FindingTally tally;
  Verdict v;
  v.from = "a@example.com";
  v.kind = MessageKind::kAutoReply;
  // An auto-reply neither suppresses nor waits for a person. Only the unclear verdict reaches
  // pending.
  ApplyVerdict(v, "INBOX/5", sink, {}, tally);
  EXPECT_TRUE(sink.pending.empty());
  v.kind = MessageKind::kUnclear;
  ApplyVerdict(v, "INBOX/6", sink, {}, tally);
  EXPECT_EQ(sink.pending, std::vector<std::string>{"a@example.com"});
  EXPECT_TRUE(sink.suppressed.empty());
}

}  // namespace
}  // namespace mailbox
