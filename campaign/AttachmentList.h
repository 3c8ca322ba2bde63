#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "mail/MimeContent.h"

namespace campaign {

// A file the user attached: where it is, the name readers see and the type
// its content shows.
struct AttachmentFile {
  QString path;
  QString fileName;
  QString contentType;
  std::int64_t size = 0;
};

// An attachment that cannot be read when a row's message is built: the row
// fails with this reason before anything is sent. The text is Chinese, in
// code page bytes like every reason the window shows.
class EAttachmentUnreadable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Most providers refuse a message whose attachments pass this size.
inline constexpr std::int64_t kAttachmentWarningBytes = 20LL * 1024 * 1024;

// The files that go out with every message. Plain data, no widgets: the
// content panel shows it, a run reads it from any thread.
class AttachmentList {
 public:
  // Adds the files that exist, can be read and are not larger than the
  // limit, skipping one already in the list; returns, for each path it
  // could not add, "path：reason" (Chinese). A folder, a pipe or a device
  // is no attachment.
  QStringList Add(const QStringList& paths);
  // The same for files described before (a template, a journal): each keeps
  // the name readers see, which may hold fields ("报价_<%公司%>.pdf"); its
  // type and size are taken from the file as it is now.
  QStringList Add(const std::vector<AttachmentFile>& files);
  // The name readers see for the entry at `index`; a blank name gives the
  // file's own back. False when there is no such entry.
  bool Rename(int index, const QString& fileName);
  // The largest file Add takes. Until set, the limit Setup.ini sets
  // (ATTACHMENTLIMIT, campaign::ReadAttachmentLimit) where the window keeps
  // it.
  void SetSizeLimit(std::int64_t bytes) { limitBytes_ = bytes; }
  // Removes the entries at the given indexes (any order, repeats ignored).
  void Remove(std::vector<int> indexes);
  const std::vector<AttachmentFile>& Files() const { return files_; }
  std::int64_t TotalSize() const;

 private:
  std::vector<AttachmentFile> files_;
  std::optional<std::int64_t> limitBytes_;
};

// The attachments of one run, read and encoded once, on the first row
// that needs them, and shared by the message of every row after it:
// memory holds each file's base64 once, not once a message. Safe to use
// from every run thread.
class PreparedAttachments {
 public:
  // The files as TMimeAttachments whose base64 is shared; read now when
  // they were not read yet (or the files are other ones). Throws
  // EAttachmentUnreadable as ReadAttachments does; a failed read is tried
  // again by the next row.
  std::vector<mail::TMimeAttachment> For(const std::vector<AttachmentFile>& files);
  // One row's own file (its type taken from the file), read once for all
  // the rows that name it while it stays among the files read last: a run
  // where every row has its own file does not keep them all in memory.
  mail::TMimeAttachment One(const AttachmentFile& file);

 private:
  struct Kept {
    QString path;
    mail::TMimeAttachment attachment;
  };

  std::mutex mutex_;
  std::vector<Kept> kept_;  // the most recent last
  std::size_t keptBytes_ = 0;
  std::vector<QString> paths_;
  std::vector<mail::TMimeAttachment> prepared_;
  bool ready_ = false;
};

// The type QMimeDatabase gives the file by its name and content.
QString ContentTypeOfFile(const QString& path);

// The files' bytes as they are now, for one row's message. Throws
// EAttachmentUnreadable (naming the file) when one has gone or cannot be
// read.
std::vector<mail::TMimeAttachment> ReadAttachments(const std::vector<AttachmentFile>& files);

// "850 字节", "12.5 KB", "3.2 MB".
QString FormatFileSize(std::int64_t bytes);

}  // namespace campaign
