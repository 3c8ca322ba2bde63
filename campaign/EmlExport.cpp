/*
 * Writes one .eml file per recipient row. Each row's message is composed, serialized by the mail
 * writer, and has its dot-stuffing undone. It is then saved under a name built from the row number
 * and a cleaned address. A row whose message cannot be made is recorded as failed, and the
 * remaining rows continue.
 */
#include "campaign/EmlExport.h"

#include <QString>
#include <cstdio>
#include <exception>

#include "mail/LineSink.h"
#include "mail/MessageWriter.h"
#include "platform/FileReplacement.h"

namespace campaign {

namespace {

// Long enough for any real address, short of every file system's limit.
constexpr std::size_t kMaxAddressPart = 120;

bool SafeFileNameByte(unsigned char byte) {
  if (byte >= 0x80) return true;  // code page or UTF-8 text: a name may be Chinese
  if (byte >= '0' && byte <= '9') return true;
  // OR-ing 0x20 folds ASCII upper case to lower, so one range test covers both cases.
  if ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') return true;
  return byte == '@' || byte == '.' || byte == '-' || byte == '_' || byte == '+';
}

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

}  // namespace

std::string UndoDotStuffing(std::string_view stuffed) {
  std::string text;
  text.reserve(stuffed.size());
  bool lineStart = true;
  for (std::size_t i = 0; i < stuffed.size(); ++i) {
    const char byte = stuffed[i];
    if (lineStart && byte == '.') {
      lineStart = false;
      continue;  // the stuffed dot; the next one is the author's
    }
    text.push_back(byte);
    // A new line starts only after CRLF, so a dot following a bare LF is kept.
    lineStart = byte == '\n' && i > 0 && stuffed[i - 1] == '\r';
  }
  return text;
}

std::string WireBytes(mail::TMessage& message) {
  mail::StringSink sink;
  mail::WriteMessage(sink, message, false);
  return UndoDotStuffing(sink.Text());
}

std::string EmlFileName(int rowIndex, std::string_view address) {
  std::string safe;
  for (const char byte : address.substr(0, kMaxAddressPart)) {
    // A second dot in a row becomes '_', so "a..b" gives "a._b" and ".." cannot appear.
    const bool dotAfterDot = byte == '.' && !safe.empty() && safe.back() == '.';
    safe.push_back(SafeFileNameByte(static_cast<unsigned char>(byte)) && !dotAfterDot ? byte : '_');
  }
  if (!safe.empty() && safe.back() == '.') safe.back() = '_';  // before ".eml"
  char number[16];
  // Names are one-based and padded to five digits: index 41 gives "00042".
  std::snprintf(number, sizeof number, "%05d", rowIndex + 1);
  return std::string(number) + '-' + safe + ".eml";
}

EmlExportResult ExportEml(const std::vector<RunRow>& rows, const MessageTemplate& message, const std::string& folder) {
  EmlExportResult result;
  // The messages name every recipient: a folder made for them is private.
  platform::MakePrivateFolder(folder);
  for (const RunRow& row : rows) {
    std::string bytes;
    try {
      const std::unique_ptr<mail::TMessage> composed = ComposeRowMessage(message, row);
      // Only composing and serializing are caught here; a failed folder or file write below
      // propagates out of the whole export.
      bytes = WireBytes(*composed);
    } catch (const std::exception& error) {
      result.failed.emplace_back(row, QStringLiteral("无法生成邮件：%1").arg(QString::fromUtf8(error.what())).toStdString());
      continue;
    }
    const std::string path = Joined(folder, EmlFileName(row.index, row.address));
    platform::WriteFileReplacing(path, bytes);
    result.written.push_back(path);
  }
  return result;
}

}  // namespace campaign
