#include "recipients/RowOffer.h"

#include "platform/System.h"
#include "recipients/RecipientList.h"

namespace recipients {

RowOffer::RowOffer(size_t expectedRows) : tally_(expectedRows), encoder_(platform::System::AnsiCodePage()) {}

void RowOffer::Offer(size_t line, std::string_view lineText, std::string_view name, std::string_view address) {
  name_.clear();
  address_.clear();
  if (!encoder_.Append(address, address_)) {
    tally_.Refuse(line, lineText, "邮件地址只能由英文字母、数字和符号组成");
    return;
  }
  const bool nameFits = encoder_.Append(name, name_);
  if (const char* problem = tally_.Offer(name_, address_, !nameFits); problem != nullptr) {
    tally_.Refuse(line, lineText, problem);
  }
}

void RowOffer::Refuse(size_t line, std::string_view lineText, const char* reason) {
  tally_.Refuse(line, lineText, reason);
}

ImportSummary RowOffer::Finish(TRecipientList& list) {
  list.ReplaceRows(tally_.TakeRows());
  return tally_.TakeSummary();
}

}  // namespace recipients
