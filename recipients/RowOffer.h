#pragma once
#include <string>
#include <string_view>

#include "platform/TextDecoding.h"
#include "recipients/ImportTally.h"

namespace recipients {

class TRecipientList;

// Candidate rows of one import, as Unicode (UTF-8) texts from a file or a
// database: converted to the code page, checked and counted by an
// ImportTally. A name the code page cannot hold keeps its row, with "?" for
// what does not fit, and is counted; an address that does not fit is
// refused.
class RowOffer {
 public:
  explicit RowOffer(size_t expectedRows);

  // `lineText` is what the user sees if the row is refused.
  void Offer(size_t line, std::string_view lineText, std::string_view name, std::string_view address);
  // `reason` is a literal.
  void Refuse(size_t line, std::string_view lineText, const char* reason);

  // Replaces the list's rows with those taken.
  ImportSummary Finish(TRecipientList& list);

 private:
  ImportTally tally_;
  platform::CodePageEncoder encoder_;
  std::string name_;
  std::string address_;
};

}  // namespace recipients
