#include "campaign/MessageComposer.h"

#include <QTextDocumentFragment>
#include <stdexcept>

#include "campaign/CampaignRun.h"
#include "campaign/MailToken.h"
#include "mail/AddressSpec.h"
#include "mail/MessageId.h"
#include "mail/MimeContent.h"
#include "platform/AsciiText.h"
#include "platform/System.h"
#include "recipients/AddressCheck.h"

namespace campaign {

namespace {

// A stored address that is not one bare address: a row edited by hand or
// an old list. A line break in it would end the RCPT line early and start
// a command of its own; a blank or "<" would make the server read another
// address than the log records.
class ERecipientNotBare : public std::runtime_error {
 public:
  explicit ERecipientNotBare(const char* reason) : std::runtime_error(std::string("收件人地址无效：") + reason) {}
};

// A user part beyond ASCII needs SMTPUTF8, which this client does not
// speak: no server would take it from us as it is.
class ERecipientNeedsSmtpUtf8 : public std::runtime_error {
 public:
  ERecipientNeedsSmtpUtf8() : std::runtime_error("收件人地址含非 ASCII 字符，服务器不支持 SMTPUTF8") {}
};

std::string Utf8OfCodePage(std::string_view bytes) {
  return platform::System::AnsiCodePage().ToUtf8Lenient(bytes);
}

// The row's address as the user typed it (UTF-8) and as the envelope and
// the To header carry it.
struct RecipientAddress {
  std::string shown;
  std::string sent;
};

// The ASCII form of an international domain is made here, per message, and
// not at import: the row keeps one address, the one the user typed and
// reads in the list and the logs, and a million rows do not pay for a
// second form. The import has already run the same conversion over every
// row, so it fails here only for a row changed since.
RecipientAddress RecipientOf(const std::string& stored) {
  if (const char* problem = recipients::AddressProblemReason(stored)) throw ERecipientNotBare(problem);
  RecipientAddress address;
  address.shown = Utf8OfCodePage(platform::ascii::Trim(stored));
  const size_t at = address.shown.rfind('@');
  const std::string_view user = std::string_view(address.shown).substr(0, at);
  if (!mail::IsAscii(user)) throw ERecipientNeedsSmtpUtf8();
  std::string domain;
  if (!mail::AsciiDomain(std::string_view(address.shown).substr(at + 1), domain)) {
    throw ERecipientNotBare("域名不合规则（国际化域名无法转换）");
  }
  address.sent.assign(user);
  address.sent += '@';
  address.sent += domain;
  return address;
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

std::unique_ptr<mail::TMessage> ComposeRowMessage(const MessageTemplate& message, const RunRow& row) {
  return ComposeRowMessage(message, row.address, row.name);
}

std::unique_ptr<mail::TMessage> ComposeRowMessage(const MessageTemplate& message, const std::string& address,
                                                  const std::string& /*name*/) {
  const RecipientAddress to = RecipientOf(address);
  const std::string& recipient = to.shown;
  mail::TMimeContent content;
  content.fromName = message.fromName;
  content.fromAddress = message.fromAddress;
  // The address alone, as the To line always was: a row's name is often
  // the number of its line, or a nickname the reader would not expect.
  content.recipientAddress = to.sent;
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
