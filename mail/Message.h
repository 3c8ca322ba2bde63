#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "mail/EmailAddress.h"
#include "mail/HeaderEncoding.h"
#include "mail/HeaderList.h"
#include "mail/MessageParts.h"
#include "platform/LocalClock.h"

namespace mail {

enum class TMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };
enum class TMessageEncoding { meDefault, meMIME, mePlainText };

// The in-memory mail message. The writer (MessageWriter.h) turns it into
// wire text; ComposeHeaders builds the header lines it writes.
class TMessage {
 public:
  TMessage();
  TMessage(const TMessage&) = delete;
  TMessage& operator=(const TMessage&) = delete;

  TEMailAddressList& FromList() { return fromList_; }
  const TEMailAddressList& FromList() const { return fromList_; }
  // Item 0 of FromList, added empty first when the list is empty.
  TEMailAddressItem& From();
  void SetFrom(const TEMailAddressItem& from);
  TEMailAddressItem& Sender() { return sender_; }
  const TEMailAddressItem& Sender() const { return sender_; }
  TEMailAddressItem& ReceiptRecipient() { return receiptRecipient_; }
  const TEMailAddressItem& ReceiptRecipient() const { return receiptRecipient_; }
  TEMailAddressList& Recipients() { return recipients_; }
  const TEMailAddressList& Recipients() const { return recipients_; }
  TEMailAddressList& CCList() { return ccList_; }
  const TEMailAddressList& CCList() const { return ccList_; }
  TEMailAddressList& BccList() { return bccList_; }
  const TEMailAddressList& BccList() const { return bccList_; }
  TEMailAddressList& ReplyTo() { return replyTo_; }
  const TEMailAddressList& ReplyTo() const { return replyTo_; }

  const std::string& Subject() const { return subject_; }
  void SetSubject(std::string value) { subject_ = std::move(value); }
  const std::string& Organization() const { return organization_; }
  void SetOrganization(std::string value) { organization_ = std::move(value); }
  const std::string& References() const { return references_; }
  void SetReferences(std::string value) { references_ = std::move(value); }
  const std::string& ContentType() const { return contentType_; }
  void SetContentType(std::string value) { contentType_ = std::move(value); }
  const std::string& CharSet() const { return charSet_; }
  void SetCharSet(std::string value) { charSet_ = std::move(value); }
  const std::string& ContentTransferEncoding() const { return contentTransferEncoding_; }
  void SetContentTransferEncoding(std::string value) { contentTransferEncoding_ = std::move(value); }
  const std::string& ContentDisposition() const { return contentDisposition_; }
  void SetContentDisposition(std::string value) { contentDisposition_ = std::move(value); }

  // The message's own identifier, "<...@domain>", written as "Message-ID"
  // after every other header line; empty writes none. Only the composed
  // line is written, so it never becomes an "In-Reply-To" of its own.
  const std::string& MessageId() const { return messageId_; }
  void SetMessageId(std::string value) { messageId_ = std::move(value); }

  // Stored in angle brackets unless empty.
  const std::string& InReplyTo() const { return inReplyTo_; }
  void SetInReplyTo(std::string_view value);

  std::vector<std::string>& NewsGroups() { return newsGroups_; }
  const std::vector<std::string>& NewsGroups() const { return newsGroups_; }

  // A zero date means "not set": the writer then uses the time of writing.
  platform::LocalDateTime Date() const { return date_; }
  void SetDate(platform::LocalDateTime date) { date_ = date; }
  bool UseNowForDate() const { return date_.IsZero(); }
  void SetUseNowForDate(bool useNow);

  TMessagePriority Priority() const { return priority_; }
  void SetPriority(TMessagePriority priority) { priority_ = priority; }

  TMessageEncoding Encoding() const { return encoding_; }
  // Also picks the part encoder: "MIME" for meMIME, "UUE" otherwise.
  void SetEncoding(TMessageEncoding encoding);

  const std::string& AttachmentEncoding() const { return attachmentEncoding_; }
  // Throws EMailException "Message encoder not found: <name>" for a name
  // that is not one of "MIME", "QP", "UUE", "XXE" (case ignored).
  void SetAttachmentEncoding(std::string_view name);

  std::vector<std::string>& Body() { return body_; }
  const std::vector<std::string>& Body() const { return body_; }
  // Splits at CR LF, CR or LF; a final break makes no extra line.
  void SetBodyText(std::string_view text);

  THeaderList& ExtraHeaders() { return extraHeaders_; }
  const THeaderList& ExtraHeaders() const { return extraHeaders_; }
  THeaderList& RawHeaders() { return rawHeaders_; }
  const THeaderList& RawHeaders() const { return rawHeaders_; }
  const THeaderList& LastGeneratedHeaders() const { return lastGeneratedHeaders_; }

  bool NoEncode() const { return noEncode_; }
  void SetNoEncode(bool value) { noEncode_ = value; }
  bool NoDecode() const { return noDecode_; }
  void SetNoDecode(bool value) { noDecode_ = value; }
  bool ConvertPreamble() const { return convertPreamble_; }
  void SetConvertPreamble(bool value) { convertPreamble_ = value; }
  bool ExceptionOnBlockedAttachments() const { return exceptionOnBlockedAttachments_; }
  void SetExceptionOnBlockedAttachments(bool value) { exceptionOnBlockedAttachments_ = value; }

  // May change the header encoding choice before every composition.
  TInitializeIsoEvent OnInitializeISO;

  TMessageParts& Parts() { return parts_; }
  const TMessageParts& Parts() const { return parts_; }
  TMIMEBoundary& BoundaryStack() { return boundaryStack_; }
  // Decided by the composition of a meMIME message: one part, empty body.
  bool SinglePartMime() const { return singlePartMime_; }

  // Resolves Encoding, normalises part transfer encodings and rebuilds
  // LastGeneratedHeaders. Throws EMailException when the time zone
  // cannot be read.
  void ComposeHeaders();

  void ResetHeaderFields();
  void ResetBodyParts();
  void ResetAll();

  // True when the body holds nothing but TAB, LF, CR and blanks.
  bool BodyIsBlank() const;

 private:
  void NormalisePartTransfers();
  void ChooseMimeContentType();
  void SetAddressHeaders(const THeaderEncodingChoice& choice);
  void SetContentHeaders(const std::string& boundary);
  void SetTrailingHeaders(const THeaderEncodingChoice& choice);
  void SetInReplyToHeader();

  TEMailAddressList fromList_;
  TEMailAddressItem sender_;
  TEMailAddressItem receiptRecipient_;
  TEMailAddressList recipients_;
  TEMailAddressList ccList_;
  TEMailAddressList bccList_;
  TEMailAddressList replyTo_;
  std::string subject_;
  std::string organization_;
  std::string references_;
  std::string inReplyTo_;
  std::string messageId_;
  std::string contentType_;
  std::string charSet_;
  std::string contentTransferEncoding_;
  std::string contentDisposition_;
  std::vector<std::string> newsGroups_;
  platform::LocalDateTime date_{};
  TMessagePriority priority_ = TMessagePriority::mpNormal;
  TMessageEncoding encoding_ = TMessageEncoding::meDefault;
  std::string attachmentEncoding_ = "MIME";
  std::vector<std::string> body_;
  THeaderList extraHeaders_;
  THeaderList rawHeaders_;
  THeaderList lastGeneratedHeaders_;
  bool noEncode_ = false;
  bool noDecode_ = false;
  bool convertPreamble_ = true;
  bool exceptionOnBlockedAttachments_ = false;
  TMessageParts parts_;
  TMIMEBoundary boundaryStack_;
  bool singlePartMime_ = false;
};

}  // namespace mail
