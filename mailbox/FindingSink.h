#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace mailbox {

// Why an address is suppressed; the suppression list stores these words.
enum class SuppressKind { kUnsubscribed, kHardBounce, kRepeatedSoftBounce };

// "退订", "硬退信", "多次软退信" (UTF-8).
std::string_view SuppressKindName(SuppressKind kind);

// Where the mailbox's findings go: the suppression list, seen from here.
// `source` names the message (mailbox, folder and UID) so a finding can be
// traced and a message read twice is not counted twice.
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  // Whether any campaign of this program sent to the address: a bounce
  // naming a stranger is forged or not ours, and silences nobody.
  virtual bool WasSentTo(const std::string& address) = 0;
  virtual void Suppress(const std::string& address, SuppressKind kind, const std::string& source) = 0;
  // Records a soft bounce of the address from `source` (once per source)
  // and returns how many the address has had, across campaigns.
  virtual int CountSoftBounce(const std::string& address, const std::string& source) = 0;
  // A message a person should look at (待确认); nothing is suppressed.
  virtual void AddPending(const std::string& address, const std::string& detail, const std::string& source) = 0;
  // The address a row's unsubscribe token stands for.
  virtual std::optional<std::string> AddressOfToken(std::string_view token) = 0;
};

}  // namespace mailbox
