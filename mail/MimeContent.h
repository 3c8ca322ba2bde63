#pragma once
#include <memory>
#include <string>
#include <vector>

#include "mail/Message.h"

namespace mail {

// A file that goes out with the message.
struct TMimeAttachment {
  std::string fileName;     // UTF-8, without folders
  std::string contentType;  // "application/pdf"; empty: application/octet-stream
  std::string data;
  // The data's base64 (no line breaks) shared with other messages; when
  // set, it is sent instead of `data`.
  std::shared_ptr<const std::string> base64;
};

// One recipient's message as the user means it: every text in Unicode
// (UTF-8), so that any character typed reaches the reader. The charsets
// on the wire are chosen from the texts when the message is filled.
struct TMimeContent {
  std::string fromName;
  std::string fromAddress;
  // The one recipient, given as its parts and never parsed again: the
  // address is what RCPT TO carries (one bare address in ASCII), the name
  // may be empty.
  std::string recipientName;
  std::string recipientAddress;
  std::string subject;
  std::string contentType;  // as the user typed it; empty: text/plain
  std::string charset;      // the charset the user asked for; may be empty
  std::string body;         // lines broken by CR LF, CR or LF
  // The body as plain text, for a "text/html" body: it then goes out as a
  // multipart/alternative of this text and the HTML.
  std::string plainAlternative;
  std::string receiptName;  // a read receipt is asked for when the
  std::string receiptAddress;  // address is not empty
  std::string listUnsubscribe;  // the header's value, "<mailto:...>"; empty: none
  std::string messageId;        // "<...>"; empty: none
  std::vector<TMimeAttachment> attachments;
};

// Fills a new message as a MIME message: "MIME-Version", the content type
// with its charset, a transfer encoding that keeps every line within the
// limits of SMTP, the HTML with its plain alternative, the attachments;
// and header texts as encoded words in the charset that holds them all.
void FillMimeMessage(TMessage& message, TMimeContent content);

// Whether a content type names HTML ("text/html", any case, parameters
// ignored).
bool IsHtmlContentType(std::string_view contentType);

}  // namespace mail
