#pragma once
#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "campaign/AttachmentList.h"
#include "mail/Message.h"

namespace campaign {

// What the content panel and the user settings say about the one message a
// run sends to every row: plain values, no widgets.
//
// Every text here is Unicode (UTF-8), not code page bytes: the code page
// cannot hold every character a user types (an emoji in a subject), and
// the message chooses its charsets from the texts themselves. Take widget
// texts with Utf8Of, never through the code page boundary.
struct MessageTemplate {
  std::string subject;
  std::string body;  // lines joined by CR LF, the token not yet replaced
  std::string contentType;
  std::string charSet;
  std::string fromName;
  std::string fromAddress;
  bool requestReceipt = false;
  std::string receiptAddress;
  // An RFC 2369 "List-Unsubscribe" header: a mailto: to the sender's
  // address, or the web address given here.
  bool listUnsubscribe = true;
  std::string unsubscribeUrl;
  std::vector<AttachmentFile> attachments;
  // The attachments read once for every row of a run: copies of the
  // template share it, so a run's rows share one encoded copy of each file.
  std::shared_ptr<PreparedAttachments> preparedAttachments = std::make_shared<PreparedAttachments>();
  // The plain text of an HTML body, tokens kept (PlainTextOfHtml), made
  // where the template is taken, on the GUI thread. Empty: made per row.
  std::string plainAlternative;
  // The names of the list's other columns (UTF-8, in the order of
  // RunRow::values): the fields a text may name besides the address and
  // the row's name.
  std::vector<std::string> fieldNames;
};

// The text a body file gives the memo: it ends at the first NUL byte and
// every line break (CR LF, lone CR, lone LF) becomes CR LF. Bytes are not
// otherwise touched.
std::string BodyTextFromFile(std::string_view fileBytes);

// A widget text as the template holds it.
std::string Utf8Of(const QString& text);

// The value of the "List-Unsubscribe" header, or "" for none.
std::string ListUnsubscribeValue(const MessageTemplate& message);

// The plain text of an HTML body, for readers that show no HTML and for
// spam filters, which distrust a message of HTML alone. The address token
// stays in it as it is, to be replaced per row like the body's.
std::string PlainTextOfHtml(const std::string& html);

// A fresh MIME message for one row: the template's texts with the token
// replaced by the row's address as typed, the address (code page bytes, as
// the recipient list holds it: one bare address) as the only recipient,
// taken as it is, its international domain in ASCII form; the attachments
// as their files were when the template's first row read them, a new
// Message-ID. Throws, in Chinese, when the
// stored address is not one bare address (a line break, a blank, a display
// name or brackets in it) or needs SMTPUTF8 (a user part beyond ASCII), and
// EAttachmentUnreadable when a file has gone: then nothing is sent.
std::unique_ptr<mail::TMessage> ComposeRowMessage(const MessageTemplate& message, const std::string& address,
                                                  const std::string& name);

struct RunRow;
// The same for a row with its values for the template's field names.
std::unique_ptr<mail::TMessage> ComposeRowMessage(const MessageTemplate& message, const RunRow& row);

}  // namespace campaign
