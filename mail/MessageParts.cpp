/*
 * Implements the message parts. The bare base constructor throws, so parts exist only through the
 * descendants' tag constructor. Content-ID and Content-Location live in each part's own header
 * list. Attachments get their bytes from memory, from a shared base64 copy or from disk, and
 * TMessageParts tallies the parts it holds by kind.
 */
#include "mail/MessageParts.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "mail/Base64.h"
#include "mail/MailException.h"

namespace mail {

TMessagePart::TMessagePart() {
  throw EMailException("TMessagePart can not be created.  Use descendant classes. ");
}

TMessagePart::~TMessagePart() = default;

std::string TMessagePart::ContentID() const { return headers_.GetHeaderValue("Content-ID"); }

void TMessagePart::SetContentID(std::string_view value) { headers_.SetHeaderValue("Content-ID", value); }

std::string TMessagePart::ContentLocation() const { return headers_.GetHeaderValue("Content-Location"); }

void TMessagePart::SetContentLocation(std::string_view value) { headers_.SetHeaderValue("Content-Location", value); }

std::string TAttachment::ReadData() const {
  // Set data wins; only when it is empty is the shared base64 decoded, giving a new string on each
  // call.
  if (data_.empty() && sharedBase64_ != nullptr) return DecodeBase64(*sharedBase64_);
  return data_;
}

TAttachmentFile::TAttachmentFile(std::string path) : path_(std::move(path)) {
  // Only the last path component becomes the file name, so "dir/report.pdf" is sent as
  // "report.pdf"; the full path is kept for reading.
  SetFileName(std::filesystem::path(path_).filename().string());
}

std::string TAttachmentFile::ReadData() const {
  std::ifstream file(path_, std::ios::binary);
  if (!file) {
    // When errno is zero after the failed open, ENOENT is reported instead.
    throw std::filesystem::filesystem_error("cannot open attachment", path_,
                                            std::error_code(errno != 0 ? errno : ENOENT, std::generic_category()));
  }
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // bad() signals a failed read; reaching end of file only sets eof, which is the expected way out
  // of the copy.
  if (file.bad()) {
    throw std::filesystem::filesystem_error("cannot read attachment", path_, std::make_error_code(std::errc::io_error));
  }
  return bytes;
}

void TMessageParts::CountParts() {
  textPartTotal_ = 0;
  attachmentTotal_ = 0;
  relatedTotal_ = 0;
  for (const auto& part : parts_) {
    // Each test is separate, so a part with a Content-ID adds to RelatedTotal as well as to its
    // kind's counter.
    if (dynamic_cast<const TText*>(part.get()) != nullptr) ++textPartTotal_;
    if (dynamic_cast<const TAttachment*>(part.get()) != nullptr) ++attachmentTotal_;
    if (!part->ContentID().empty()) ++relatedTotal_;
  }
}

}  // namespace mail
