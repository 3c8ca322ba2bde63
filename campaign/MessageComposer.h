#pragma once
#include <memory>
#include <optional>
#include <string>

#include "mail/Message.h"

namespace campaign {

// What the content panel and the user settings say about the one message a
// run sends to every row: plain bytes in the code page, no widgets.
struct MessageTemplate {
  std::string subject;
  std::string body;  // lines joined by CR LF, the token not yet replaced
  std::string contentType;
  std::string charSet;
  std::string fromName;
  std::string fromAddress;
  bool requestReceipt = false;
  std::string receiptAddress;
};

// The value of the receipt request header ("name" <address>), or nothing
// when no receipt is asked for or no reply address is given. The name is
// formed as the From line's is: bytes outside printable ASCII become
// encoded words.
std::optional<std::string> ReceiptHeaderValue(const MessageTemplate& message);

// A fresh message for one row: the template's fields, the body with the
// token replaced by the address, and the address as the only recipient.
// Throws when the address cannot be a recipient (a line break in it, or a
// text the address list cannot parse).
std::unique_ptr<mail::TMessage> ComposeRowMessage(const MessageTemplate& message, const std::string& address,
                                                  const std::string& name);

}  // namespace campaign
