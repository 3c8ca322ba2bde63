/*
 * Checks files before they join the campaign's attachment list and turns the listed files into
 * MIME attachments. Add refuses each file that is missing, a folder, not a regular file,
 * unreadable or over the size limit, giving a reason in Chinese. It skips a path already listed
 * under its absolute path, and otherwise records the name, the detected type and the size.
 * ReadAttachments carries each file's raw bytes, while PreparedAttachments hands out base64: For
 * encodes the whole list once and reuses it, and One keeps per-row files in a bounded cache. A
 * text file gets a charset from encoding detection on each path, and a failed read throws
 * EAttachmentUnreadable.
 */
#include "campaign/AttachmentList.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <algorithm>

#include "campaign/SetupFile.h"
#include "mail/Base64.h"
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
  // Looked up without regard to case through SameText, so "cp936" gives "GBK"; an encoding absent
  // here, such as "ISO-8859-1", gives an empty string.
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
  // The type is returned as it came when it is not text/, already has a parameter, or every byte
  // is ASCII; "text/plain" holding only ASCII stays "text/plain".
  if (!contentType.startsWith(QLatin1String("text/")) || contentType.contains(QLatin1Char(';')) || ascii) return type;
  const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
  // The ANSI code page is the detector's hint, so bytes detected as "CP936" make "text/plain;
  // charset=GBK".
  const std::string charset = MimeCharsetOfEncoding(platform::DetectEncoding(view, platform::System::AnsiCodePage()));
  return charset.empty() ? type : type + "; charset=" + charset;
}

}  // namespace

QStringList AttachmentList::Add(const QStringList& paths) {
  std::vector<AttachmentFile> files;
  files.reserve(static_cast<std::size_t>(paths.size()));
  // An empty display name makes the other overload fall back to the file's own name.
  for (const QString& path : paths) files.push_back(AttachmentFile{path, {}, {}, 0});
  return Add(files);
}

QStringList AttachmentList::Add(const std::vector<AttachmentFile>& files) {
  QStringList refused;
  // Without a set limit, the setup file is read again on each call.
  const std::int64_t limit = limitBytes_ ? *limitBytes_ : ReadAttachmentLimit(DefaultSetupPath());
  for (const AttachmentFile& file : files) {
    const QString& path = file.path;
    const QFileInfo info(path);
    const auto refuse = [&](const QString& why) { refused << QStringLiteral("%1：%2").arg(path, why); };
    if (!info.exists()) {
      refuse(QStringLiteral("文件不存在"));
      continue;
    }
    if (info.isDir()) {
      refuse(QStringLiteral("这是文件夹，不是文件"));
      continue;
    }
    if (!info.isFile()) {
      refuse(QStringLiteral("不是普通文件（可能是管道或设备）"));
      continue;
    }
    if (!info.isReadable()) {
      refuse(QStringLiteral("没有读取权限"));
      continue;
    }
    // A file of exactly the limit's size is accepted.
    if (info.size() > limit) {
      refuse(QStringLiteral("文件大小 %1，超过附件上限 %2（可在 Setup.ini 的 ATTACHMENTLIMIT 中以 MB 设置）")
                 .arg(FormatFileSize(info.size()), FormatFileSize(limit)));
      continue;
    }
    const QString absolute = info.absoluteFilePath();
    // Compared with the absolute paths already in files_, including those added earlier in this
    // call; a duplicate is skipped silently and is not reported as refused.
    const bool known = std::any_of(files_.begin(), files_.end(), [&](const AttachmentFile& f) { return f.path == absolute; });
    if (known) continue;
    // A name of only blanks counts as none.
    const QString name = file.fileName.trimmed().isEmpty() ? info.fileName() : file.fileName;
    files_.push_back({absolute, name, ContentTypeOfFile(absolute), info.size()});
  }
  return refused;
}

bool AttachmentList::Rename(int index, const QString& fileName) {
  if (index < 0 || index >= static_cast<int>(files_.size())) return false;
  AttachmentFile& file = files_[static_cast<std::size_t>(index)];
  const QString name = fileName.trimmed();
  // A blank new name restores the file's own name from its path.
  file.fileName = name.isEmpty() ? QFileInfo(file.path).fileName() : name;
  return true;
}

void AttachmentList::Remove(std::vector<int> indexes) {
  std::sort(indexes.begin(), indexes.end());
  // Sorting and removing repeats keep one index from being erased twice, which would drop a
  // neighbouring file.
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  // From the back, so that the indexes still to come keep their meaning.
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
    // Indexes out of range are ignored.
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
    // Unreadable throws, so a failure on any file means no list is returned at all.
    if (!data.open(QIODevice::ReadOnly)) Unreadable(data, file.path);
    const QByteArray bytes = data.readAll();
    if (data.error() != QFileDevice::NoError) Unreadable(data, file.path);
    // Raw bytes are carried and the base64 pointer stays null.
    read.push_back({Utf8(file.fileName), TypeWithCharset(file.contentType, bytes), bytes.toStdString(), nullptr});
  }
  return read;
}

namespace {

// The file's base64, read now.
mail::TMimeAttachment Encoded(const AttachmentFile& file) {
  QFile data(file.path);
  if (!data.open(QIODevice::ReadOnly)) Unreadable(data, file.path);
  mail::TMimeAttachment attachment{Utf8(file.fileName), Utf8(file.contentType), {}, nullptr};
  auto base64 = std::make_shared<std::string>();
  if (file.contentType.startsWith(QLatin1String("text/"))) {
    // A text file's charset is guessed from all of it.
    const QByteArray bytes = data.readAll();
    if (data.error() != QFileDevice::NoError) Unreadable(data, file.path);
    attachment.contentType = TypeWithCharset(file.contentType, bytes);
    *base64 = mail::EncodeBase64(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  } else {
    // Pieces of a multiple of 3 bytes: their base64 put together is the
    // whole file's, and the file's bytes are never all in memory.
    constexpr qint64 kPiece = 3 * 64 * 1024;
    // Four base64 characters per started group of three bytes: a 10-byte file reserves (10+2)/3*4
    // = 16.
    base64->reserve(static_cast<size_t>((data.size() + 2) / 3 * 4));
    std::string piece(kPiece, '\0');
    for (;;) {
      qint64 got = 0;
      // A piece is filled to its full size unless the file ends, because a short piece in the
      // middle would break the three-byte alignment the joined base64 needs.
      while (got < kPiece) {
        const qint64 n = data.read(piece.data() + got, kPiece - got);
        if (n < 0) Unreadable(data, file.path);
        if (n == 0) break;
        got += n;
      }
      base64->append(mail::EncodeBase64(std::string_view(piece.data(), static_cast<size_t>(got))));
      // Only a short piece can be the last. kPiece is 196608 bytes, a multiple of 3, so each full
      // piece encodes to 262144 characters without padding.
      if (got < kPiece) break;
    }
  }
  attachment.base64 = std::move(base64);
  return attachment;
}

// What the per-row files read last may hold at most, as base64 and as
// files (each row looks through them).
constexpr std::size_t kKeptBytes = 64u * 1024 * 1024;
constexpr std::size_t kKeptFiles = 256;

}  // namespace

std::vector<mail::TMimeAttachment> PreparedAttachments::For(const std::vector<AttachmentFile>& files) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Only the paths are compared, in order and in number; the names and types returned are those
  // from the call that encoded them.
  const bool same = ready_ && std::equal(paths_.begin(), paths_.end(), files.begin(), files.end(),
                                         [](const QString& path, const AttachmentFile& file) { return path == file.path; });
  if (same) return prepared_;
  // Cleared before encoding, so if Encoded throws, the next call encodes again instead of
  // returning a partial list.
  ready_ = false;
  prepared_.clear();
  paths_.clear();
  std::vector<mail::TMimeAttachment> prepared;
  prepared.reserve(files.size());
  for (const AttachmentFile& file : files) prepared.push_back(Encoded(file));
  prepared_ = prepared;
  for (const AttachmentFile& file : files) paths_.push_back(file.path);
  ready_ = true;
  return prepared;
}

mail::TMimeAttachment PreparedAttachments::One(const AttachmentFile& file) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto kept = kept_.begin(); kept != kept_.end(); ++kept) {
      if (kept->path != file.path) continue;
      // A hit moves to the back, so the front is always the entry used longest ago.
      Kept found = std::move(*kept);
      kept_.erase(kept);
      kept_.push_back(std::move(found));
      return kept_.back().attachment;
    }
  }
  // Read outside the lock: the other threads' rows need not wait for it.
  AttachmentFile typed = file;
  // The type is detected again from the path here; the caller's contentType is not used.
  typed.contentType = ContentTypeOfFile(file.path);
  mail::TMimeAttachment attachment = Encoded(typed);
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const Kept& kept : kept_) {
    if (kept.path == file.path) return kept.attachment;  // another row read it meanwhile
  }
  keptBytes_ += attachment.base64->size();
  kept_.push_back(Kept{file.path, attachment});
  // Entries are dropped from the front until both limits hold, but the newest is always kept, even
  // when it alone is over 64 MB.
  while ((keptBytes_ > kKeptBytes || kept_.size() > kKeptFiles) && kept_.size() > 1) {
    keptBytes_ -= kept_.front().attachment.base64->size();
    kept_.erase(kept_.begin());
  }
  return attachment;
}

QString FormatFileSize(std::int64_t bytes) {
  // 1023 gives "1023 字节", 1536 gives "1.5 KB", and 1048576 gives "1.0 MB", since 1024 KB is not
  // under 1024.
  if (bytes < 1024) return QStringLiteral("%1 字节").arg(bytes);
  const double kb = static_cast<double>(bytes) / 1024.0;
  if (kb < 1024.0) return QStringLiteral("%1 KB").arg(kb, 0, 'f', 1);
  return QStringLiteral("%1 MB").arg(kb / 1024.0, 0, 'f', 1);
}

}  // namespace campaign
