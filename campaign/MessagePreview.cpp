#include "campaign/MessagePreview.h"

#include "campaign/EmlExport.h"
#include "campaign/MailToken.h"
#include "mail/MimeContent.h"
#include "platform/System.h"

namespace campaign {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Mailbox(const std::string& name, const std::string& address) {
  if (name.empty()) return FromUtf8(address);
  return FromUtf8(name) + QStringLiteral(" <") + FromUtf8(address) + QLatin1Char('>');
}

}  // namespace

MessagePreview PreviewRow(const MessageTemplate& message, const RunRow& row) {
  const std::unique_ptr<mail::TMessage> composed = ComposeRowMessage(message, row);
  // The list holds code page bytes; the message, Unicode.
  const std::string address = platform::System::AnsiCodePage().ToUtf8Lenient(row.address);
  const std::string body = ReplaceMailToken(message.body, address);
  MessagePreview preview;
  preview.from = Mailbox(message.fromName, message.fromAddress);
  preview.to = FromUtf8(address);
  preview.subject = FromUtf8(message.subject);
  if (mail::IsHtmlContentType(message.contentType)) {
    preview.html = FromUtf8(body);
    preview.plainText = FromUtf8(PlainTextOfHtml(body));
  } else {
    preview.plainText = FromUtf8(body);
  }
  preview.attachments = message.attachments;
  preview.wireSize = static_cast<std::int64_t>(WireBytes(*composed).size());
  return preview;
}

}  // namespace campaign
