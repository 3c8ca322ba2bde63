#pragma once
#include <string>
#include <vector>

namespace recipients {

// One row of the recipient list. Texts are code page bytes, kept exactly as
// they came in (no trimming): the address is what a campaign sends to.
struct TRecipientItem {
  std::string name;
  std::string address;
  bool checked = false;
  int statusImage = 0;  // a StatusImage
  // How the last campaign ended for the row, in UTF-8: it holds the
  // server's words and need not fit the code page. Empty when unknown.
  std::string result;
  // The list's other columns for this row (UTF-8, in the order of the
  // list's field names); fewer when the row has fewer.
  std::vector<std::string> values = {};

  bool operator==(const TRecipientItem&) const = default;
};

// The one text form in which a recipient is written: name, "<|>", address,
// nothing escaped or trimmed.
std::string AddressLine(const TRecipientItem& item);

}  // namespace recipients
