#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextDecoding.h"
#include "recipients/AddressCheck.h"
#include "recipients/ImportTally.h"

namespace recipients {

class TRecipientList;

// Candidate rows of one import, as Unicode (UTF-8) texts from a file or a
// database: each address text read as the addresses it holds (one row per
// address, with its own display name or else the row's name), converted to
// the code page, checked and counted by an ImportTally. A text that is not
// a list of good addresses refuses its whole line, so that the line can be
// fixed and imported again as it stood. A name the code page cannot hold
// keeps its row, with "?" for what does not fit, and is counted; an address
// that does not fit is refused.
class RowOffer {
 public:
  explicit RowOffer(size_t expectedRows);

  // `lineText` is what the user sees if the row is refused; it holds the
  // name (unless the caller made one up) and the address, so a NUL in
  // either is found there.
  // `values` are the row's other columns (UTF-8), kept with every row the
  // line gives.
  void Offer(size_t line, std::string_view lineText, std::string_view name, std::string_view address,
             const std::vector<std::string>& values = {});
  // `reason` is a literal.
  void Refuse(size_t line, std::string_view lineText, const char* reason);

  // The names of the other columns, for the list (UTF-8).
  void SetFieldNames(std::vector<std::string> names) { fieldNames_ = std::move(names); }

  // Replaces the list's rows with those taken.
  ImportSummary Finish(TRecipientList& list);

 private:
  // The entry's address in the code page, or the reason it cannot be one.
  const char* Encode(const AddressEntry& entry, std::string_view rowName);
  void Take(size_t line, std::string_view lineText);

  ImportTally tally_;
  platform::CodePageEncoder encoder_;
  std::vector<AddressEntry> entries_;
  AddressEntry single_;  // a bare address: no name of its own
  std::string name_;
  std::string address_;
  bool nameReplaced_ = false;
  size_t splitLines_ = 0;
  const std::vector<std::string>* values_ = nullptr;  // of the line offered now
  std::vector<std::string> fieldNames_;
};

}  // namespace recipients
