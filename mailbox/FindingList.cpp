#include "mailbox/FindingList.h"

namespace mailbox {

void FindingList::Suppress(const std::string& address, SuppressKind kind, const std::string& source) {
  const std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back({std::string(SuppressKindName(kind)), address, {}, source});
}

int FindingList::CountSoftBounce(const std::string& address, const std::string& source) {
  const std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back({"软退信", address, {}, source});
  return 1;
}

void FindingList::AddPending(const std::string& address, const std::string& detail, const std::string& source) {
  const std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back({"待确认", address, detail, source});
}

// Without the campaign's rows no token can be resolved: the reply is
// listed with its token for the user.
std::optional<std::string> FindingList::AddressOfToken(std::string_view) { return std::nullopt; }

std::vector<FindingList::Line> FindingList::Lines() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

}  // namespace mailbox
