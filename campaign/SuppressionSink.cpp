/*
 * Adapts the mailbox check's FindingList to the suppression list. Each finding is written to a
 * SuppressionList that is opened on first use, then passed to the FindingList base. Close drops
 * the list, so the connection can be closed on the thread that opened it; a later finding opens it
 * again.
 */
#include "campaign/SuppressionSink.h"

#include "campaign/UnsubscribeToken.h"

namespace campaign {

namespace {

// kRepeatedSoftBounce, and any other value, maps to RepeatedSoftBounce.
SuppressionKind KindOf(mailbox::SuppressKind kind) {
  switch (kind) {
    case mailbox::SuppressKind::kUnsubscribed:
      return SuppressionKind::Unsubscribed;
    case mailbox::SuppressKind::kHardBounce:
      return SuppressionKind::HardBounce;
    case mailbox::SuppressKind::kRepeatedSoftBounce:
      break;
  }
  return SuppressionKind::RepeatedSoftBounce;
}

}  // namespace

SuppressionSink::SuppressionSink(QString path, int softBounceLimit)
    : path_(std::move(path)), softBounceLimit_(softBounceLimit) {}

SuppressionSink::~SuppressionSink() = default;

// The limit is applied right after opening, so every count made through the sink uses it.
SuppressionList& SuppressionSink::List() {
  if (!list_) {
    list_ = std::make_unique<SuppressionList>(path_);
    list_->SetSoftBounceLimit(softBounceLimit_);
  }
  return *list_;
}

void SuppressionSink::Close() { list_.reset(); }

bool SuppressionSink::WasSentTo(const std::string& address) { return List().WasSentTo(address); }

void SuppressionSink::Suppress(const std::string& address, mailbox::SuppressKind kind, const std::string& source) {
  List().Add(address, KindOf(kind), source);
  // The list is written first; if that throws, the base never sees the finding.
  FindingList::Suppress(address, kind, source);
}

int SuppressionSink::CountSoftBounce(const std::string& address, const std::string& source) {
  // The list's count is returned; the base's result is not used.
  const int count = List().CountSoftBounce(address, source);
  FindingList::CountSoftBounce(address, source);
  return count;
}

void SuppressionSink::AddPending(const std::string& address, const std::string& detail, const std::string& source) {
  List().AddPending(address, detail, source);
  FindingList::AddPending(address, detail, source);
}

std::optional<std::string> SuppressionSink::AddressOfToken(std::string_view token) {
  return AddressOfUnsubscribeToken(token);
}

}  // namespace campaign
