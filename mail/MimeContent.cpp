/*
 * Fills a TMessage from a TMimeContent. The header texts are re-encoded into one shared charset,
 * and the OnInitializeISO hook forces that charset with 8-bit transfer and B encoding at every
 * composition. FillBody then picks the layout: a plain body without attachments becomes the
 * message itself, HTML adds a text/plain alternative, and attachments make the message
 * multipart/mixed, with both texts nested under a multipart/alternative part when HTML and files
 * come together.
 */
#include "mail/MimeContent.h"

#include <algorithm>

#include "mail/CharsetChoice.h"
#include "mail/MimeWriter.h"
#include "mail/TextLines.h"
#include "platform/AsciiText.h"

namespace mail {

namespace {

using platform::ascii::LowerCase;
using platform::ascii::Trim;

// The media type without parameters, in lower case.
std::string MediaType(std::string_view contentType) {
  // Everything before the first ';', trimmed and lowered: " Text/HTML; charset=x" gives
  // "text/html".
  return LowerCase(Trim(contentType.substr(0, contentType.find(';'))));
}

// The type as typed, without the charset (the message gets its own), or
// text/plain when nothing usable was typed.
std::string BodyType(std::string_view typed) {
  // After RemoveCharsetParameter and the trailing semicolons are removed, a type whose media part
  // has no '/', such as "html", becomes text/plain.
  std::string type(Trim(RemoveCharsetParameter(Trim(typed))));
  while (!type.empty() && type.back() == ';') type.pop_back();
  return MediaType(type).find('/') == std::string::npos ? std::string("text/plain") : type;
}

TText& AddTextPart(TMessage& message, const std::string& type, const TEncodedText& text, int parent) {
  TText& part = message.Parts().Add<TText>();
  part.SetContentType(type);
  part.SetCharSet(text.charset);
  // The transfer encoding is chosen from each part's own encoded bytes, so parts can differ.
  part.SetContentTransfer(ChooseTransferEncoding(text.bytes));
  part.Body() = SplitTextLines(text.bytes);
  part.SetParentPart(parent);
  return part;
}

// A body alone: the message is the one text, through the writer's own
// path for a MIME message without parts.
void FillSingleText(TMessage& message, const std::string& type, const TEncodedText& text) {
  message.SetContentType(type);
  message.SetCharSet(text.charset);
  message.SetContentTransferEncoding(ChooseTransferEncoding(text.bytes));
  // No parts are added, so the writer sends these lines under the message's own content headers.
  message.Body() = SplitTextLines(text.bytes);
}

void FillBody(TMessage& message, TMimeContent& content) {
  const std::string type = BodyType(content.contentType);
  const TEncodedText body = EncodeWithPreferredCharset(content.body, content.charset);
  const bool html = IsHtmlContentType(type);
  const bool attachments = !content.attachments.empty();
  if (!html && !attachments) {
    FillSingleText(message, type, body);
    return;
  }
  message.SetContentType(attachments ? "multipart/mixed" : "multipart/alternative");
  int textParent = -1;
  if (html && attachments) {
    // Part 0 is the multipart/alternative container; both text parts name it as parent, while
    // attachments keep parent -1 and sit at the top level.
    message.Parts().Add<TText>().SetContentType("multipart/alternative");
    textParent = 0;
  }
  if (html) {
    // The plain alternative is added before the main body part, so with HTML the order is
    // text/plain, then the HTML type.
    AddTextPart(message, "text/plain", EncodeWithPreferredCharset(content.plainAlternative, content.charset), textParent);
  }
  AddTextPart(message, type, body, textParent);
  for (TMimeAttachment& file : content.attachments) {
    TAttachment& part = message.Parts().Add<TAttachment>();
    part.SetFileName(std::move(file.fileName));
    // Marking the names UTF-8 makes a name that is not plain text go out in the encoded name
    // forms.
    part.SetFileNameCharset("UTF-8");
    part.SetContentType(file.contentType.empty() ? "application/octet-stream" : std::move(file.contentType));
    part.SetContentTransfer("base64");
    part.SetContentDisposition("attachment");
    // A shared base64 copy is moved in when present; otherwise the raw bytes are, and ReadData
    // returns them directly.
    if (file.base64 != nullptr) {
      part.SetSharedBase64(std::move(file.base64));
    } else {
      part.SetData(std::move(file.data));
    }
  }
}

}  // namespace

bool IsHtmlContentType(std::string_view contentType) { return MediaType(contentType) == "text/html"; }

void FillMimeMessage(TMessage& message, TMimeContent content) {
  // One charset for every encoded word: the narrowest that holds all the
  // header texts.
  const std::string headerCharset =
      EncodeByContent(content.subject + '\n' + content.fromName + '\n' + content.recipientName + '\n' + content.receiptName)
          .charset;
  const auto header = [&](const std::string& utf8) { return EncodeWithPreferredCharset(utf8, headerCharset).bytes; };
  message.SetEncoding(TMessageEncoding::meMIME);
  // The charset is captured by value, so the hook stays valid after this function returns.
  message.OnInitializeISO = [headerCharset](TTransfer& transfer, char& letter, std::string& charset) {
    transfer = TTransfer::bit8;
    letter = 'B';
    charset = headerCharset;
  };
  message.From().SetName(header(content.fromName));
  message.From().SetAddress(header(content.fromAddress));
  message.SetSubject(header(content.subject));
  TEMailAddressItem& recipient = message.Recipients().Add();
  recipient.SetName(header(content.recipientName));
  // The recipient address is set as given, not passed through the header charset like the other
  // addresses.
  recipient.SetAddress(content.recipientAddress);
  // The receipt recipient is set only when an address was given; a name alone is dropped.
  if (!content.receiptAddress.empty()) {
    message.ReceiptRecipient().SetName(header(content.receiptName));
    message.ReceiptRecipient().SetAddress(header(content.receiptAddress));
  }
  if (!content.listUnsubscribe.empty()) message.ExtraHeaders().Add("List-Unsubscribe: " + content.listUnsubscribe);
  message.SetMessageId(content.messageId);
  // content is owned here, and FillBody moves attachment names, types and data out of it.
  FillBody(message, content);
}

}  // namespace mail
