#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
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
// fails with this reason before anything is sent.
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
  // Adds the files that exist and can be read, skipping one already in the
  // list; returns the paths it could not add.
  QStringList Add(const QStringList& paths);
  // Removes the entries at the given indexes (any order, repeats ignored).
  void Remove(std::vector<int> indexes);
  const std::vector<AttachmentFile>& Files() const { return files_; }
  std::int64_t TotalSize() const;

 private:
  std::vector<AttachmentFile> files_;
};

// The type QMimeDatabase gives the file by its name and content.
QString ContentTypeOfFile(const QString& path);

// The files' bytes as they are now, for one row's message. Throws
// EAttachmentUnreadable (a Chinese text naming the file) when one has gone
// or cannot be read.
std::vector<mail::TMimeAttachment> ReadAttachments(const std::vector<AttachmentFile>& files);

// "850 字节", "12.5 KB", "3.2 MB".
QString FormatFileSize(std::int64_t bytes);

}  // namespace campaign
