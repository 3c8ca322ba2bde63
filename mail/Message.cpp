/*
 * Holds a message's header fields, body lines and parts, and ComposeHeaders turns them into
 * lastGeneratedHeaders_. It first settles the encoding (MIME with parts, plain text without),
 * normalises part transfer encodings and, for MIME, makes a boundary and content type. Then it
 * starts from the raw headers, sets the address, content and trailing headers, appends the extra
 * headers, and sets In-Reply-To and Message-ID last. Each run rebuilds the list from scratch.
 */
#include "mail/Message.h"

#include <algorithm>
#include <array>

#include "mail/MailDate.h"
#include "mail/MailException.h"
#include "mail/MimeBoundary.h"
#include "mail/TextLines.h"
#include "platform/System.h"
#include "platform/AsciiText.h"

namespace mail {

namespace {

using platform::ascii::SameText;

bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view name) { return SameText(value, name); });
}

// Lookup ignores case; the parts get the spelling listed here.
constexpr std::array<std::string_view, 4> kPartEncoders = {"MIME", "QP", "UUE", "XXE"};

bool IsBlankByte(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The list as one comma-separated text, items with blanks, controls,
// quotes or commas put in double quotes.
std::string CommaText(const std::vector<std::string>& items) {
  // A lone empty item is written as "" so that it differs from an empty list, whose empty text
  // makes SetHeaderValue drop the header.
  if (items.size() == 1 && items.front().empty()) return "\"\"";
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text.push_back(',');
    const std::string& item = items[i];
    // Items with a blank, control byte, quote or comma are quoted and their quotes doubled: the
    // items a b and c give "a b",c.
    const bool quote = std::any_of(item.begin(), item.end(), [](char c) {
      return static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == ',';
    });
    if (!quote) {
      text.append(item);
      continue;
    }
    text.push_back('"');
    for (const char c : item) {
      if (c == '"') text.push_back('"');
      text.push_back(c);
    }
    text.push_back('"');
  }
  return text;
}

}  // namespace

TMessage::TMessage() {
  parts_.SetPartEncoder("MIME");
  noDecode_ = false;
  ResetAll();
  encoding_ = TMessageEncoding::meDefault;
}

TEMailAddressItem& TMessage::From() {
  // Even a read adds an empty first item to an empty list.
  if (fromList_.Count() == 0) fromList_.Add();
  return fromList_.Item(0);
}

void TMessage::SetFrom(const TEMailAddressItem& from) { From().Assign(from); }

void TMessage::SetInReplyTo(std::string_view value) {
  std::string normalised(value);
  if (!normalised.empty()) {
    // Only the missing bracket is added: "id@x" and "<id@x" both become "<id@x>".
    if (normalised.front() != '<') normalised.insert(normalised.begin(), '<');
    if (normalised.back() != '>') normalised.push_back('>');
  }
  inReplyTo_ = std::move(normalised);
}

void TMessage::SetUseNowForDate(bool useNow) {
  if (useNow == UseNowForDate()) return;
  // Turning now off stamps date_ with the current time; turning it on clears date_.
  date_ = useNow ? platform::LocalDateTime{} : platform::System::Clock().Now();
}

void TMessage::SetEncoding(TMessageEncoding encoding) {
  encoding_ = encoding;
  // Every encoding but meMIME, meDefault included, selects UUE.
  SetAttachmentEncoding(encoding == TMessageEncoding::meMIME ? "MIME" : "UUE");
}

void TMessage::SetAttachmentEncoding(std::string_view name) {
  const auto found = std::find_if(kPartEncoders.begin(), kPartEncoders.end(),
                                  [&](std::string_view registered) { return SameText(registered, name); });
  // An unknown name throws before anything changes; attachmentEncoding_ keeps the caller's
  // spelling.
  if (found == kPartEncoders.end()) throw EMailException("Message encoder not found: " + std::string(name));
  parts_.SetPartEncoder(std::string(*found));
  attachmentEncoding_ = std::string(name);
}

void TMessage::SetBodyText(std::string_view text) {
  // The campaign sets a body of the same shape for every recipient: the
  // strings already there are reused instead of allocated again.
  std::size_t count = 0;
  const auto put = [&](std::string_view line) {
    if (count < body_.size()) {
      body_[count].assign(line);
    } else {
      body_.emplace_back(line);
    }
    ++count;
  };
  ForEachTextLine(text, put);
  // Lines left from a longer earlier body are dropped: a 10-line body followed by a 3-line one
  // reuses 3 strings and removes 7.
  body_.resize(count);
}

// An empty body counts as blank.
bool TMessage::BodyIsBlank() const {
  return std::all_of(body_.begin(), body_.end(),
                     [](const std::string& line) { return std::all_of(line.begin(), line.end(), IsBlankByte); });
}

void TMessage::ResetHeaderFields() {
  ccList_.Clear();
  bccList_.Clear();
  fromList_.Clear();
  replyTo_.Clear();
  recipients_.Clear();
  date_ = platform::LocalDateTime{};
  newsGroups_.clear();
  organization_.clear();
  references_.clear();
  subject_.clear();
  contentType_.clear();
  charSet_.clear();
  contentTransferEncoding_.clear();
  contentDisposition_.clear();
  messageId_.clear();
  priority_ = TMessagePriority::mpNormal;
  receiptRecipient_.Assign(TEMailAddressItem{});
  sender_.Assign(TEMailAddressItem{});
  rawHeaders_.Clear();
  extraHeaders_.Clear();
  boundaryStack_.Clear();
  lastGeneratedHeaders_.Clear();
  encoding_ = TMessageEncoding::meDefault;
  convertPreamble_ = true;
}

void TMessage::ResetBodyParts() {
  parts_.Clear();
  body_.clear();
}

void TMessage::ResetAll() {
  ResetHeaderFields();
  ResetBodyParts();
}

void TMessage::NormalisePartTransfers() {
  const bool mime = encoding_ == TMessageEncoding::meMIME;
  for (int i = 0; i < parts_.Count(); ++i) {
    TMessagePart& part = parts_.Item(i);
    const std::string& transfer = part.ContentTransfer();
    if (transfer.empty()) continue;
    // Empty transfers stay; in MIME an unknown one becomes base64, otherwise anything but UUE or
    // XXE becomes UUE, with names compared without case.
    if (mime) {
      if (!IsOneOf(transfer, {"7bit", "8bit", "binary", "base64", "quoted-printable", "binhex40"})) {
        part.SetContentTransfer("base64");
      }
    } else if (!IsOneOf(transfer, {"UUE", "XXE"})) {
      part.SetContentTransfer("UUE");
    }
  }
}

void TMessage::ChooseMimeContentType() {
  // A content type the caller set is kept; otherwise attachments give multipart/mixed, and two or
  // more text parts give multipart/alternative.
  if (!contentType_.empty()) return;
  const bool attachments = parts_.AttachmentTotal() > 0;
  if (parts_.TextPartTotal() < 2) {
    contentType_ = attachments ? "multipart/mixed" : "text/plain";
  } else {
    contentType_ = attachments ? "multipart/mixed" : "multipart/alternative";
  }
}

void TMessage::SetAddressHeaders(const THeaderEncodingChoice& choice) {
  THeaderList& headers = lastGeneratedHeaders_;
  // Only From fills an empty name from the address, and the item keeps it.
  headers.SetHeaderValue("From", FormatAddressListForHeader(fromList_, choice.letter, choice.transfer, choice.charset, true));
  headers.SetHeaderValue("Subject", EncodeHeaderValue(subject_, "", choice.letter, choice.transfer, choice.charset));
  headers.SetHeaderValue("To", FormatAddressListForHeader(recipients_, choice.letter, choice.transfer, choice.charset, false));
  headers.SetHeaderValue("Cc", FormatAddressListForHeader(ccList_, choice.letter, choice.transfer, choice.charset, false));
  // Bcc is always removed, even one copied from the raw headers.
  headers.SetHeaderValue("Bcc", "");
  headers.SetHeaderValue("Newsgroups", CommaText(newsGroups_));
}

void TMessage::SetContentHeaders(const std::string& boundary) {
  THeaderList& headers = lastGeneratedHeaders_;
  if (encoding_ != TMessageEncoding::meMIME) {
    headers.SetHeaderValue("Content-Transfer-Encoding", contentTransferEncoding_);
    headers.SetHeaderValue("Content-Type", contentType_);
    return;
  }
  // A lone part with a blank body stands for the whole message, so no top-level Content-Type or
  // Content-Transfer-Encoding is set here.
  singlePartMime_ = parts_.Count() == 1 && BodyIsBlank();
  if (!singlePartMime_) {
    headers.SetHeaderValue("Content-Type", contentType_);
    if (!charSet_.empty()) {
      headers.SetHeaderValue("Content-Type", headers.GetHeaderValue("Content-Type") + ";\r\n\tcharset=\"" + charSet_ + "\"");
    }
    if (parts_.Count() > 0) {
      // GetHeaderValue unfolds the charset line, so the boundary is added to the joined value,
      // which is then folded again.
      headers.SetHeaderValue("Content-Type", headers.GetHeaderValue("Content-Type") + "; boundary=\"" + boundary + "\"");
    }
  }
  headers.SetHeaderValue("MIME-Version", "1.0");
  if (!singlePartMime_) headers.SetHeaderValue("Content-Transfer-Encoding", contentTransferEncoding_);
}

void TMessage::SetTrailingHeaders(const THeaderEncodingChoice& choice) {
  THeaderList& headers = lastGeneratedHeaders_;
  headers.SetHeaderValue("Sender", sender_.Text());
  headers.SetHeaderValue("Reply-To", FormatAddressListForHeader(replyTo_, choice.letter, choice.transfer, choice.charset, false));
  headers.SetHeaderValue("Organization", EncodeHeaderValue(organization_, "", choice.letter, choice.transfer, choice.charset));
  headers.SetHeaderValue("Disposition-Notification-To",
                         FormatAddressForHeader(receiptRecipient_, choice.letter, choice.transfer, choice.charset, false));
  headers.SetHeaderValue("References", references_);
  headers.SetHeaderValue("Date", FormatMailDate(UseNowForDate() ? platform::System::Clock().Now() : date_));
  // X-Priority is the priority's number plus one; normal priority removes one left from the raw
  // headers.
  if (priority_ != TMessagePriority::mpNormal) {
    headers.SetHeaderValue("X-Priority", std::to_string(static_cast<int>(priority_) + 1));
  } else if (const int index = headers.IndexOfHeader("X-Priority"); index >= 0) {
    headers.Delete(index);
  }
}

void TMessage::SetInReplyToHeader() {
  THeaderList& headers = lastGeneratedHeaders_;
  if (!inReplyTo_.empty()) {
    headers.SetHeaderValue("In-Reply-To", inReplyTo_);
  } else if (headers.IndexOfHeader("Message-ID") >= 0) {
    headers.SetHeaderValue("In-Reply-To", headers.GetHeaderValue("Message-ID"));
  }
}

void TMessage::ComposeHeaders() {
  // CountParts runs before any part count or total below is read.
  parts_.CountParts();
  if (encoding_ == TMessageEncoding::meDefault) {
    // The choice is stored, so later calls keep the encoding picked here.
    SetEncoding(parts_.Count() > 0 ? TMessageEncoding::meMIME : TMessageEncoding::mePlainText);
  }
  NormalisePartTransfers();
  if (parts_.Count() > 0 && !contentTransferEncoding_.empty() &&
      !IsOneOf(contentTransferEncoding_, {"7bit", "binary", "8bit"})) {
    contentTransferEncoding_.clear();
  }
  std::string boundary;
  if (encoding_ == TMessageEncoding::meMIME) {
    // Every MIME compose makes a new boundary.
    boundary = TMIMEBoundaryStrings::NewBoundaryText();
    ChooseMimeContentType();
  }
  const THeaderEncodingChoice choice = SelectHeaderEncoding(OnInitializeISO);
  lastGeneratedHeaders_.Clear();
  if (rawHeaders_.Count() > 0) lastGeneratedHeaders_.Assign(rawHeaders_);
  SetAddressHeaders(choice);
  SetContentHeaders(boundary);
  SetTrailingHeaders(choice);
  // Extra headers go in as given, after the generated ones and unfolded.
  if (extraHeaders_.Count() > 0) lastGeneratedHeaders_.AddAll(extraHeaders_);
  SetInReplyToHeader();
  // Set last, messageId_ replaces any raw or extra Message-ID; when it is empty, those stay.
  if (!messageId_.empty()) lastGeneratedHeaders_.SetHeaderValue("Message-ID", messageId_);
}

}  // namespace mail
