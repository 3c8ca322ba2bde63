#include "campaign/MessageComposer.h"

#include <stdexcept>

#include "campaign/CampaignRun.h"
#include "campaign/MailToken.h"
#include "campaign/MergedMessage.h"
#include "campaign/UnsubscribeToken.h"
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

namespace {

std::string WebUnsubscribe(const MessageTemplate& message, const std::string& token) {
  const std::string url = AsciiUrl(message.unsubscribeUrl);
  return url + (url.find('?') == std::string::npos ? "?u=" : "&u=") + token;
}

std::string MailUnsubscribe(const MessageTemplate& message, const std::string& token) {
  return "mailto:" + AsciiUrl(message.fromAddress) + "?subject=unsubscribe%20" + token;
}

bool IsHttps(std::string_view url) { return platform::ascii::StartsWithText(platform::ascii::Trim(url), "https://"); }

}  // namespace

std::string ListUnsubscribeValue(const MessageTemplate& message, std::string_view address) {
  if (!message.listUnsubscribe) return {};
  if (message.unsubscribeUrl.empty() && message.fromAddress.empty()) return {};
  const std::string token = UnsubscribeToken(address);
  std::string value;
  if (!message.unsubscribeUrl.empty()) value = "<" + WebUnsubscribe(message, token) + ">";
  if (!message.fromAddress.empty()) value += (value.empty() ? "<" : ", <") + MailUnsubscribe(message, token) + ">";
  return value;
}

std::string UnsubscribeLink(const MessageTemplate& message, std::string_view address) {
  const std::string token = UnsubscribeToken(address);
  if (!message.unsubscribeUrl.empty()) return WebUnsubscribe(message, token);
  if (message.fromAddress.empty()) return {};
  return MailUnsubscribe(message, token);
}

std::string ListIdValue(const MessageTemplate& message) {
  const std::string_view from = platform::ascii::Trim(message.fromAddress);
  const std::size_t at = from.rfind('@');
  if (at == std::string_view::npos || at + 1 >= from.size()) return {};
  std::string domain;
  if (!mail::AsciiDomain(from.substr(at + 1), domain)) return {};
  // A label is letters, digits and hyphens: a user part such as
  // "zhang.san+news" keeps what fits.
  std::string label;
  for (const char c : platform::ascii::LowerCase(from.substr(0, at))) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') label += c;
  }
  if (label.empty()) label = "bulkmail";
  return "<" + label + ".list-id." + platform::ascii::LowerCase(domain) + ">";
}

std::shared_ptr<MergeCache> NewMergeCache() { return std::make_shared<MergeCache>(); }

std::unique_ptr<mail::TMessage> ComposeRowMessage(const MessageTemplate& message, const RunRow& row) {
  const RecipientAddress to = RecipientOf(row.address);
  const std::shared_ptr<const MergedTexts> texts =
      (message.mergeCache != nullptr ? message.mergeCache : NewMergeCache())->For(message);
  std::string name;
  std::string typed;
  MergeValues values = ValuesOf(row, name, typed);
  values.address = to.shown;
  mail::TMimeContent content;
  content.fromName = message.fromName;
  content.fromAddress = message.fromAddress;
  content.recipientName = OneLine(name);
  content.recipientAddress = to.sent;
  content.subject = texts->subject.For(values, MergeEscape::Header);
  content.contentType = message.contentType;
  content.charset = message.charSet;
  // The link first: the address put in after it is never read again.
  const std::string link = UnsubscribeLink(message, row.address);
  values.unsubscribe = link;
  content.body = texts->body.For(values, texts->html ? MergeEscape::Html : MergeEscape::None);
  if (texts->html) content.plainAlternative = texts->plain.For(values, MergeEscape::None);
  if (message.requestReceipt && !message.receiptAddress.empty()) {
    content.receiptName = message.fromName;
    content.receiptAddress = message.receiptAddress;
  }
  content.listUnsubscribe = ListUnsubscribeValue(message, row.address);
  content.messageId = mail::NewMessageId(message.fromAddress);
  content.attachments = message.preparedAttachments != nullptr ? message.preparedAttachments->For(message.attachments)
                                                                : ReadAttachments(message.attachments);
  for (std::size_t i = 0; i < content.attachments.size() && i < texts->attachmentNames.size(); ++i) {
    const MergeText& fileName = texts->attachmentNames[i];
    if (!fileName.Fixed()) content.attachments[i].fileName = fileName.For(values, MergeEscape::Header);
  }
  for (const AttachmentFile& file : RowAttachmentFiles(message, row)) {
    if (message.preparedAttachments != nullptr) {
      content.attachments.push_back(message.preparedAttachments->One(file));
    } else {
      AttachmentFile typed = file;
      typed.contentType = ContentTypeOfFile(file.path);
      content.attachments.push_back(ReadAttachments({typed}).front());
    }
  }
  auto composed = std::make_unique<mail::TMessage>();
  const bool oneClick = !content.listUnsubscribe.empty() && IsHttps(message.unsubscribeUrl);
  mail::FillMimeMessage(*composed, std::move(content));
  // Without a List-Id, a List-Unsubscribe reads to spam filters as a
  // list that hides what it is.
  if (const std::string listId = ListIdValue(message); !listId.empty()) {
    composed->ExtraHeaders().Add("List-Id: " + listId);
  }
  // RFC 8058: the provider's own unsubscribe button posts to the web
  // address, without the reader opening a page.
  if (oneClick) composed->ExtraHeaders().Add("List-Unsubscribe-Post: List-Unsubscribe=One-Click");
  return composed;
}

std::unique_ptr<mail::TMessage> ComposeRowMessage(const MessageTemplate& message, const std::string& address,
                                                  const std::string& name) {
  return ComposeRowMessage(message, RunRow{0, name, address});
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
