#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail/HeaderList.h"

namespace mail {

// One part of a message: a text part or an attachment. The bare base is
// never a part of its own; only its descendants may be created.
class TMessagePart {
 public:
  // Always throws: a part must be a text part or an attachment.
  TMessagePart();
  virtual ~TMessagePart();
  TMessagePart(const TMessagePart&) = delete;
  TMessagePart& operator=(const TMessagePart&) = delete;

  const std::string& ContentTransfer() const { return contentTransfer_; }
  void SetContentTransfer(std::string value) { contentTransfer_ = std::move(value); }
  const std::string& ContentType() const { return contentType_; }
  void SetContentType(std::string value) { contentType_ = std::move(value); }
  const std::string& CharSet() const { return charSet_; }
  void SetCharSet(std::string value) { charSet_ = std::move(value); }

  // Kept as values of the part's own header list.
  std::string ContentID() const;
  void SetContentID(std::string_view value);
  std::string ContentLocation() const;
  void SetContentLocation(std::string_view value);

  // Index of the enclosing multipart part; -1 is the top level.
  int ParentPart() const { return parentPart_; }
  void SetParentPart(int index) { parentPart_ = index; }

  THeaderList& Headers() { return headers_; }
  const THeaderList& Headers() const { return headers_; }
  THeaderList& ExtraHeaders() { return extraHeaders_; }
  const THeaderList& ExtraHeaders() const { return extraHeaders_; }
  void SetExtraHeaders(const THeaderList& lines) { extraHeaders_.Assign(lines); }

 protected:
  struct DescendantTag {};
  explicit TMessagePart(DescendantTag) {}

 private:
  std::string contentTransfer_;
  std::string contentType_;
  std::string charSet_;
  int parentPart_ = -1;
  THeaderList headers_;
  THeaderList extraHeaders_;
};

class TText : public TMessagePart {
 public:
  TText() : TMessagePart(DescendantTag{}) {}
  std::vector<std::string>& Body() { return body_; }
  const std::vector<std::string>& Body() const { return body_; }

 private:
  std::vector<std::string> body_;
};

// An attachment whose data is held in memory; TAttachmentFile reads a file.
class TAttachment : public TMessagePart {
 public:
  TAttachment() : TMessagePart(DescendantTag{}) {}

  const std::string& ContentDisposition() const { return contentDisposition_; }
  void SetContentDisposition(std::string value) { contentDisposition_ = std::move(value); }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string value) { fileName_ = std::move(value); }
  // The charset of the file name's bytes. Empty (the default): the name is
  // written as it is. Set: a name that is not plain text is written in the
  // two forms readers know, an RFC 2047 "name=" and an RFC 2231
  // "filename*=".
  const std::string& FileNameCharset() const { return fileNameCharset_; }
  void SetFileNameCharset(std::string value) { fileNameCharset_ = std::move(value); }

  void SetData(std::string bytes) { data_ = std::move(bytes); }
  // The data as base64 without line breaks, made once and shared by the
  // messages of many recipients: the writer sends it in lines of 76 as it
  // stands, so a large file costs its encoded size once, not once a
  // message. It stands for the data when none was set.
  void SetSharedBase64(std::shared_ptr<const std::string> base64) { sharedBase64_ = std::move(base64); }
  const std::shared_ptr<const std::string>& SharedBase64() const { return sharedBase64_; }
  // The bytes to send. Failures to reach them (a missing file) propagate.
  virtual std::string ReadData() const;

 private:
  std::string contentDisposition_;
  std::string fileName_;
  std::string fileNameCharset_;
  std::string data_;
  std::shared_ptr<const std::string> sharedBase64_;
};

// An attachment whose data is read from disk when the message is written.
class TAttachmentFile : public TAttachment {
 public:
  explicit TAttachmentFile(std::string path);
  const std::string& StoredPathName() const { return path_; }
  // Throws std::filesystem::filesystem_error when the file cannot be read.
  std::string ReadData() const override;

 private:
  std::string path_;
};

// The parts of a message, in order, with the counters that header
// composition fills and the part encoder chosen by the message.
class TMessageParts {
 public:
  int Count() const { return static_cast<int>(parts_.size()); }
  TMessagePart& Item(int i) { return *parts_[static_cast<std::size_t>(i)]; }
  const TMessagePart& Item(int i) const { return *parts_[static_cast<std::size_t>(i)]; }

  // Appends a new part of the given kind and returns it.
  template <typename Part, typename... Args>
  Part& Add(Args&&... args) {
    auto part = std::make_unique<Part>(std::forward<Args>(args)...);
    Part& added = *part;
    parts_.push_back(std::move(part));
    return added;
  }
  void Delete(int i) { parts_.erase(parts_.begin() + i); }
  void Clear() { parts_.clear(); }

  // Fills the three counters below from the parts held now.
  void CountParts();
  int TextPartTotal() const { return textPartTotal_; }
  int AttachmentTotal() const { return attachmentTotal_; }
  int RelatedTotal() const { return relatedTotal_; }

  // The registered name of the encoder ("MIME", "QP", "UUE" or "XXE").
  const std::string& PartEncoder() const { return partEncoder_; }
  void SetPartEncoder(std::string registeredName) { partEncoder_ = std::move(registeredName); }

 private:
  std::vector<std::unique_ptr<TMessagePart>> parts_;
  std::string partEncoder_ = "MIME";
  int textPartTotal_ = 0;
  int attachmentTotal_ = 0;
  int relatedTotal_ = 0;
};

// The boundaries open while a MIME body is written, each with the index of
// the part that opened it.
class TMIMEBoundary {
 public:
  void Push(std::string boundary, int partIndex) { stack_.emplace_back(std::move(boundary), partIndex); }
  void Pop() {
    if (!stack_.empty()) stack_.pop_back();
  }
  // "" on an empty stack.
  std::string Boundary() const { return stack_.empty() ? std::string() : stack_.back().first; }
  // -1 on an empty stack.
  int ParentPart() const { return stack_.empty() ? -1 : stack_.back().second; }
  int Count() const { return static_cast<int>(stack_.size()); }
  void Clear() { stack_.clear(); }

 private:
  std::vector<std::pair<std::string, int>> stack_;
};

}  // namespace mail
