#include "campaign/AttachmentList.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <algorithm>

#include "platform/AsciiText.h"
#include "platform/System.h"
#include "platform/TextDecoding.h"
#include "platform/qt/TextBoundary.h"

namespace campaign {

namespace {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// The name mail readers know for an encoding iconv or libuchardet named, or
// nothing.
std::string MimeCharsetOfEncoding(const std::string& encoding) {
  static const std::pair<std::string_view, std::string_view> kNames[] = {
      {"UTF-8", "UTF-8"},       {"UTF-16LE", "UTF-16LE"}, {"UTF-16BE", "UTF-16BE"}, {"CP936", "GBK"},
      {"GBK", "GBK"},           {"GB18030", "GB18030"},   {"CP950", "Big5"},        {"BIG5", "Big5"},
      {"CP932", "Shift_JIS"},   {"SHIFT_JIS", "Shift_JIS"}, {"CP949", "EUC-KR"},    {"EUC-KR", "EUC-KR"},
      {"EUC-JP", "EUC-JP"},     {"EUC-TW", "EUC-TW"},
  };
  for (const auto& [name, mime] : kNames) {
    if (platform::ascii::SameText(encoding, name)) return std::string(mime);
  }
  return {};
}

[[noreturn]] void Unreadable(const QFile& data, const QString& path) {
  // Code page bytes, as the window reads every reason.
  throw EAttachmentUnreadable(
      platform::qt::FromQStringLenient(QStringLiteral("附件无法读取：%1（%2）").arg(path, data.errorString())));
}

// A text file travels with the charset it was written in, or readers show
// its Chinese as "?"; the type is left as it was when the encoding has no
// name readers know.
std::string TypeWithCharset(const QString& contentType, const QByteArray& bytes) {
  std::string type = Utf8(contentType);
  const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!contentType.startsWith(QLatin1String("text/")) || contentType.contains(QLatin1Char(';')) || ascii) return type;
  const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
  const std::string charset = MimeCharsetOfEncoding(platform::DetectEncoding(view, platform::System::AnsiCodePage()));
  return charset.empty() ? type : type + "; charset=" + charset;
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
    read.push_back({Utf8(file.fileName), TypeWithCharset(file.contentType, bytes), bytes.toStdString()});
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
