#pragma once
#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "campaign/AttachmentList.h"
#include "campaign/HtmlText.h"
#include "mail/Message.h"

namespace campaign {

struct RunRow;
class MergeCache;
std::shared_ptr<MergeCache> NewMergeCache();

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
  // The column (one of fieldNames) whose cells name each row's own
  // attachments, relative to the list file's folder (UTF-8) or absolute;
  // empty: none.
  std::string attachmentField;
  std::string listFolder;
  // The texts parsed once for every row; copies share it.
  std::shared_ptr<MergeCache> mergeCache = NewMergeCache();
};

// The text a body file gives the memo: it ends at the first NUL byte and
// every line break (CR LF, lone CR, lone LF) becomes CR LF. Bytes are not
// otherwise touched.
std::string BodyTextFromFile(std::string_view fileBytes);

// A widget text as the template holds it.
std::string Utf8Of(const QString& text);

// The value of one row's "List-Unsubscribe" header, or "" for none: the
// web address given (its unsubscribe token as the parameter "u"), then a
// mailto to the sender whose subject carries the token, so that a reply
// maps back to the address (UnsubscribeToken).
std::string ListUnsubscribeValue(const MessageTemplate& message, std::string_view address);
// The link <%unsubscribe%> becomes in one row's body.
std::string UnsubscribeLink(const MessageTemplate& message, std::string_view address);
// The "List-Id" every message carries (RFC 2919), or "" without a sender:
// "<news.list-id.shop.cn>" for news@shop.cn. It is made from the sender,
// not from the campaign, so that a reader's filter and a provider's
// reputation of "this list" last from one campaign to the next.
std::string ListIdValue(const MessageTemplate& message);

// A fresh MIME message for one row: the template's texts merged with the
// row (campaign/MergeTemplate.h: fields, defaults, conditions; values
// escaped in an HTML body, on one line in headers and file names), the
// row's name, when it has one, with its address in the To header, its own
// attachments after the common ones. Throws EMergeText (Chinese) for a
// text that cannot be merged, as MergeProblems tells before the run.
std::unique_ptr<mail::TMessage> ComposeRowMessage(const MessageTemplate& message, const RunRow& row);

// The same for a row of no other columns. The texts are merged
// with the row's address as typed, the address (code page bytes, as
// the recipient list holds it: one bare address) as the only recipient,
// taken as it is, its international domain in ASCII form; the attachments
// as their files were when the template's first row read them, a new
// Message-ID. Throws, in Chinese, when the
// stored address is not one bare address (a line break, a blank, a display
// name or brackets in it) or needs SMTPUTF8 (a user part beyond ASCII), and
// EAttachmentUnreadable when a file has gone: then nothing is sent.
std::unique_ptr<mail::TMessage> ComposeRowMessage(const MessageTemplate& message, const std::string& address,
                                                  const std::string& name);

}  // namespace campaign
