#include "campaign/AttachmentList.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <algorithm>

#include "platform/qt/TextBoundary.h"

namespace campaign {

namespace {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

[[noreturn]] void Unreadable(const QFile& data, const QString& path) {
  // Code page bytes, as the window reads every reason.
  throw EAttachmentUnreadable(
      platform::qt::FromQStringLenient(QStringLiteral("附件无法读取：%1（%2）").arg(path, data.errorString())));
}

}  // namespace

QStringList AttachmentList::Add(const QStringList& paths) {
  QStringList refused;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
      refused << path;
      continue;
    }
    const QString absolute = info.absoluteFilePath();
    const bool known = std::any_of(files_.begin(), files_.end(), [&](const AttachmentFile& f) { return f.path == absolute; });
    if (known) continue;
    files_.push_back({absolute, info.fileName(), ContentTypeOfFile(absolute), info.size()});
  }
  return refused;
}

void AttachmentList::Remove(std::vector<int> indexes) {
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  // From the back, so that the indexes still to come keep their meaning.
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
    if (*it >= 0 && *it < static_cast<int>(files_.size())) files_.erase(files_.begin() + *it);
  }
}

std::int64_t AttachmentList::TotalSize() const {
  std::int64_t total = 0;
  for (const AttachmentFile& file : files_) total += file.size;
  return total;
}

QString ContentTypeOfFile(const QString& path) {
  static const QMimeDatabase database;
  return database.mimeTypeForFile(path).name();
}

std::vector<mail::TMimeAttachment> ReadAttachments(const std::vector<AttachmentFile>& files) {
  std::vector<mail::TMimeAttachment> read;
  read.reserve(files.size());
  for (const AttachmentFile& file : files) {
    QFile data(file.path);
    if (!data.open(QIODevice::ReadOnly)) Unreadable(data, file.path);
    const QByteArray bytes = data.readAll();
    if (data.error() != QFileDevice::NoError) Unreadable(data, file.path);
    read.push_back({Utf8(file.fileName), Utf8(file.contentType), bytes.toStdString()});
  }
  return read;
}

QString FormatFileSize(std::int64_t bytes) {
  if (bytes < 1024) return QStringLiteral("%1 字节").arg(bytes);
  const double kb = static_cast<double>(bytes) / 1024.0;
  if (kb < 1024.0) return QStringLiteral("%1 KB").arg(kb, 0, 'f', 1);
  return QStringLiteral("%1 MB").arg(kb / 1024.0, 0, 'f', 1);
}

}  // namespace campaign
