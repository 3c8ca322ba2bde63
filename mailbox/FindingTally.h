#pragma once
#include <string>

#include "mailbox/BounceReader.h"
#include "mailbox/FindingSink.h"

namespace mailbox {

// What one check found, for the summary line.
struct FindingTally {
  int hardBounces = 0;
  int unsubscribes = 0;
  int softBounces = 0;
  int unclear = 0;
  int autoReplies = 0;

  // "新增硬退信 N，退订 M，软退信 K，无法识别 J" (UTF-8).
  std::string Summary() const;
};

struct ApplyOptions {
  // Soft bounces of one address, across campaigns, that suppress it.
  int softBounceLimit = 3;
};

// Hands one message's verdict to the sink: suppresses what the verdict
// proves about addresses this program sent to, puts the rest before a
// person, and counts.
void ApplyVerdict(const Verdict& verdict, const std::string& source, FindingSink& sink, const ApplyOptions& options,
                  FindingTally& tally);

}  // namespace mailbox
