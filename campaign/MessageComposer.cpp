#include "campaign/MessageComposer.h"

#include <stdexcept>
#include <string_view>

#include "campaign/MailToken.h"
#include "mail/HeaderEncoding.h"

namespace campaign {

namespace {

constexpr std::string_view kReceiptHeader = "Disposition-Notification-To";

// An address that would end the RCPT line early and start a command of its
// own: a database field can hold one.
class EAddressBreaksLine : public std::runtime_error {
 public:
  EAddressBreaksLine() : std::runtime_error("The address holds a line break.") {}
};

// How the window's one message was always set up; a fresh message per row
// starts from the same choices.
void SetUpMessage(mail::TMessage& message) {
  message.SetEncoding(mail::TMessageEncoding::meDefault);
  message.SetAttachmentEncoding("UUE");
  message.SetConvertPreamble(true);
}

}  // namespace

std::optional<std::string> ReceiptHeaderValue(const MessageTemplate& message) {
  if (!message.requestReceipt || message.receiptAddress.empty()) return std::nullopt;
  mail::TEMailAddressItem receipt(message.receiptAddress, message.fromName);
  const mail::THeaderEncodingChoice choice = mail::SelectHeaderEncoding(mail::TInitializeIsoEvent());
  return mail::FormatAddressForHeader(receipt, choice.letter, choice.transfer, choice.charset, false);
}

std::unique_ptr<mail::TMessage> ComposeRowMessage(const MessageTemplate& message, const std::string& address,
                                                  const std::string& /*name*/) {
  auto row = std::make_unique<mail::TMessage>();
  SetUpMessage(*row);
  row->From().SetName(message.fromName);
  // Set for every row: a server without login still needs a sender.
  row->From().SetAddress(message.fromAddress);
  row->SetContentType(message.contentType);
  row->SetCharSet(message.charSet);
  row->SetSubject(message.subject);
  row->SetBodyText(ReplaceMailToken(message.body, address));
  if (const std::optional<std::string> receipt = ReceiptHeaderValue(message)) {
    row->ExtraHeaders().SetHeaderValue(kReceiptHeader, *receipt);
  }
  if (address.find_first_of("\r\n") != std::string::npos) throw EAddressBreaksLine();
  row->Recipients().SetAddressListText(address);
  return row;
}

}  // namespace campaign
