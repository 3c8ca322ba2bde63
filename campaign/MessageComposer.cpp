#include "campaign/MessageComposer.h"

#include <QTextDocumentFragment>
#include <stdexcept>

#include "campaign/MailToken.h"
#include "mail/MessageId.h"
#include "mail/MimeContent.h"
#include "platform/System.h"

namespace campaign {

namespace {

// An address that would end the RCPT line early and start a command of its
// own: a database field can hold one.
class EAddressBreaksLine : public std::runtime_error {
 public:
  EAddressBreaksLine() : std::runtime_error("The address holds a line break.") {}
};

std::string Utf8OfCodePage(const std::string& bytes) {
  return platform::System::AnsiCodePage().ToUtf8Lenient(bytes);
}

// A header line holds ASCII only: anything else in an address typed by
// the user goes in percent-encoded, as in any URL.
std::string AsciiUrl(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : url) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F || c == '<' || c == '>') {
      out += {'%', kHex[b >> 4], kHex[b & 0x0F]};
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string Utf8Of(const QString& text) { return text.toUtf8().toStdString(); }

std::string ListUnsubscribeValue(const MessageTemplate& message) {
  if (!message.listUnsubscribe) return {};
  if (!message.unsubscribeUrl.empty()) return "<" + AsciiUrl(message.unsubscribeUrl) + ">";
  if (message.fromAddress.empty()) return {};
  return "<mailto:" + AsciiUrl(message.fromAddress) + "?subject=unsubscribe>";
}

std::string PlainTextOfHtml(const std::string& html) {
  // The token looks like a tag to the HTML reader, which would drop it: it
  // crosses as two private-use characters in a row, which no typed text
  // holds. (Qt's documents keep U+FDD0 and U+FDD1 for themselves.)
  const QString token = QString::fromLatin1(kMailToken.data(), static_cast<qsizetype>(kMailToken.size()));
  const QString standIn = QString(QChar(0xE000)) + QChar(0xE001);
  QString source = QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size()));
  source.replace(token, standIn);
  QString plain = QTextDocumentFragment::fromHtml(source).toPlainText();
  // The document's own separators: paragraph, line and non-breaking space.
  plain.replace(QChar(0x2029), QLatin1Char('\n')).replace(QChar(0x2028), QLatin1Char('\n'));
  plain.replace(QChar::Nbsp, QLatin1Char(' '));
  plain.replace(standIn, token);
  return Utf8Of(plain);
}

std::unique_ptr<mail::TMessage> ComposeRowMessage(const MessageTemplate& message, const std::string& address,
                                                  const std::string& /*name*/) {
  if (address.find_first_of("\r\n") != std::string::npos) throw EAddressBreaksLine();
  const std::string recipient = Utf8OfCodePage(address);
  mail::TMimeContent content;
  content.fromName = message.fromName;
  content.fromAddress = message.fromAddress;
  content.recipients = recipient;
  content.subject = message.subject;
  content.contentType = message.contentType;
  content.charset = message.charSet;
  content.body = ReplaceMailToken(message.body, recipient);
  if (mail::IsHtmlContentType(message.contentType)) {
    const std::string plain = message.plainAlternative.empty() ? PlainTextOfHtml(message.body) : message.plainAlternative;
    content.plainAlternative = ReplaceMailToken(plain, recipient);
  }
  if (message.requestReceipt && !message.receiptAddress.empty()) {
    content.receiptName = message.fromName;
    content.receiptAddress = message.receiptAddress;
  }
  content.listUnsubscribe = ListUnsubscribeValue(message);
  content.messageId = mail::NewMessageId(message.fromAddress);
  content.attachments = message.preparedAttachments != nullptr ? message.preparedAttachments->For(message.attachments)
                                                                : ReadAttachments(message.attachments);
  auto row = std::make_unique<mail::TMessage>();
  mail::FillMimeMessage(*row, std::move(content));
  return row;
}

std::string BodyTextFromFile(std::string_view fileBytes) {
  fileBytes = fileBytes.substr(0, fileBytes.find('\0'));
  std::string text;
  text.reserve(fileBytes.size() + fileBytes.size() / 32);
  for (size_t i = 0; i < fileBytes.size(); ++i) {
    const char c = fileBytes[i];
    if (c == '\r') {
      if (i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n') ++i;
      text += "\r\n";
    } else if (c == '\n') {
      text += "\r\n";
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace campaign
