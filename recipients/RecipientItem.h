#pragma once
#include <string>

namespace recipients {

// One row of the recipient list. Texts are code page bytes, kept exactly as
// they came in (no trimming): the address is what a campaign sends to.
struct TRecipientItem {
  std::string name;
  std::string address;
  bool checked = false;
  int statusImage = 0;  // 0 not sent yet, 1 sent, 2 failed, 3 being sent

  bool operator==(const TRecipientItem&) const = default;
};

// The one text form in which a recipient is written: name, "<|>", address,
// nothing escaped or trimmed.
std::string AddressLine(const TRecipientItem& item);

}  // namespace recipients
