/*
 * Turns each offered line into zero or more candidate rows: a line holding a NUL is refused, a
 * trimmed plain address is taken directly, and any other address text is split into entries, each
 * encoded into the system code page and handed to the ImportTally. Encode fills the shared name_,
 * address_ and nameReplaced_, which Take reads next, so each Take must follow the Encode whose
 * result it should store. Finish moves the tallied rows and field names into the list and adds the
 * split-line count to the tally's summary.
 */
#include "recipients/RowOffer.h"

#include "platform/AsciiText.h"
#include "platform/System.h"
#include "recipients/RecipientList.h"

namespace recipients {

namespace {

constexpr const char* kNulReason = "含有 NUL 字符";

bool HoldsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

// The encoder is set to the system ANSI code page once, at construction.
RowOffer::RowOffer(size_t expectedRows) : tally_(expectedRows), encoder_(platform::System::AnsiCodePage()) {}

const char* RowOffer::Encode(const AddressEntry& entry, std::string_view rowName) {
  name_.clear();
  address_.clear();
  // The address must fit the code page whole; the name falls back to the row's name when the entry
  // has none, and a false from its Append only marks it replaced.
  if (!encoder_.Append(entry.address, address_)) return "邮件地址含有本机代码页无法表示的字符";
  nameReplaced_ = !encoder_.Append(entry.name.empty() ? rowName : std::string_view(entry.name), name_);
  return nullptr;
}

void RowOffer::Take(size_t line, std::string_view lineText) {
  // A reason means the tally refused the address; a new row or a skipped duplicate needs nothing
  // more.
  if (const char* problem = tally_.Offer(name_, address_, nameReplaced_, values_); problem != nullptr) {
    tally_.Refuse(line, lineText, problem);
  }
}

void RowOffer::Offer(size_t line, std::string_view lineText, std::string_view name, std::string_view address,
                     const std::vector<std::string>& values) {
  // Every row this line gives carries the same values.
  values_ = &values;
  // A NUL cuts a text short wherever C strings meet it: its line goes, the
  // lines after it stay.
  if (HoldsNul(lineText)) {
    tally_.Refuse(line, lineText, kNulReason);
    return;
  }
  // The common case, one bare address, without the list of entries.
  if (const std::string_view trimmed = platform::ascii::Trim(address); IsPlainAddressText(trimmed)) {
    if (trimmed.empty()) {
      tally_.Refuse(line, lineText, "邮件地址为空");
      return;
    }
    // single_ is reused across lines and its name stays empty, so Encode takes the row's name.
    single_.address = trimmed;
    if (const char* problem = Encode(single_, name); problem != nullptr) {
      tally_.Refuse(line, lineText, problem);
      return;
    }
    Take(line, lineText);
    return;
  }
  if (const char* problem = SplitAddressText(address, entries_); problem != nullptr) {
    tally_.Refuse(line, lineText, problem);
    return;
  }
  if (entries_.size() == 1) {
    if (const char* problem = Encode(entries_.front(), name); problem != nullptr) {
      tally_.Refuse(line, lineText, problem);
      return;
    }
    Take(line, lineText);
    return;
  }
  // Every address of the line is good, or the line is refused whole.
  for (const AddressEntry& entry : entries_) {
    const char* problem = Encode(entry, name);
    // Checked before any row is taken, so a bad second address cannot leave the first already
    // added.
    if (problem == nullptr) problem = AddressProblemReason(address_);
    if (problem != nullptr) {
      tally_.Refuse(line, lineText, problem);
      return;
    }
  }
  // Counted once per line, not per address.
  ++splitLines_;
  for (const AddressEntry& entry : entries_) {
    // Encoded again because the buffers hold only the last entry; the first pass showed that none
    // fails.
    Encode(entry, name);
    Take(line, lineText);
  }
}

void RowOffer::Refuse(size_t line, std::string_view lineText, const char* reason) {
  tally_.Refuse(line, lineText, reason);
}

ImportSummary RowOffer::Finish(TRecipientList& list) {
  RowStore rows = tally_.TakeRows();
  // The field names join the rows before ReplaceRows takes the store whole; that call also clears
  // the list's source folder, so a caller sets it afterwards.
  rows.SetFieldNames(std::move(fieldNames_));
  list.ReplaceRows(std::move(rows));
  list.NoteImported();
  ImportSummary summary = tally_.TakeSummary();
  summary.splitLines = splitLines_;
  return summary;
}

}  // namespace recipients
