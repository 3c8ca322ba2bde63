/*
 * Saves and loads message templates as indented UTF-8 JSON with a version number. kTextParts maps
 * JSON keys to MessageTemplate string members, so writing and reading walk the same table.
 * Attachments are an array of objects with path, name, type and size. SaveTemplate and
 * LoadTemplate turn file and parse errors into ETemplateFile naming the path. TemplateFolder
 * chooses where templates live, and SavedTemplates lists them by name.
 */
#include "campaign/TemplateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "platform/FileReplacement.h"

namespace campaign {

namespace {

// Written into every file; reading refuses a version below 1 or above this one.
constexpr int kVersion = 1;

// Takes the member's bytes as UTF-8.
QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }
std::string S(const QJsonValue& value) { return value.toString().toStdString(); }

using TextPart = std::pair<const char*, std::string MessageTemplate::*>;
// Member pointers: a text part added here is both written and read with no other change.
constexpr TextPart kTextParts[] = {
    {"subject", &MessageTemplate::subject},
    {"body", &MessageTemplate::body},
    {"contentType", &MessageTemplate::contentType},
    {"charset", &MessageTemplate::charSet},
    {"attachmentColumn", &MessageTemplate::attachmentField},
};

}  // namespace

std::string TemplateFileBytes(const MessageTemplate& message) {
  QJsonObject root;
  root[QStringLiteral("version")] = kVersion;
  for (const auto& [key, member] : kTextParts) root[QLatin1String(key)] = Q(message.*member);
  QJsonArray files;
  for (const AttachmentFile& file : message.attachments) {
    files.append(QJsonObject{{QStringLiteral("path"), file.path},
                             {QStringLiteral("name"), file.fileName},
                             {QStringLiteral("type"), file.contentType},
                             {QStringLiteral("size"), static_cast<double>(file.size)}});
  }
  root[QStringLiteral("attachments")] = files;
  return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

void ApplyTemplateFile(std::string_view bytes, MessageTemplate& message) {
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &error);
  // Invalid JSON is not an object, and a missing or non-numeric version reads as 0, so both give
  // "not a template".
  if (!document.isObject() || document.object().value(QStringLiteral("version")).toInt() < 1) {
    throw ETemplateFile("不是邮件模板文件");
  }
  const QJsonObject root = document.object();
  if (root.value(QStringLiteral("version")).toInt() > kVersion) {
    throw ETemplateFile("模板文件由更新版本的程序保存，无法读取");
  }
  // A missing key reads as an empty string, clearing that member.
  for (const auto& [key, member] : kTextParts) message.*member = S(root.value(QLatin1String(key)));
  // The template's attachments replace the message's rather than adding to them.
  message.attachments.clear();
  for (const QJsonValue& value : root.value(QStringLiteral("attachments")).toArray()) {
    const QJsonObject file = value.toObject();
    message.attachments.push_back(AttachmentFile{file.value(QStringLiteral("path")).toString(),
                                                 file.value(QStringLiteral("name")).toString(),
                                                 file.value(QStringLiteral("type")).toString(),
                                                 static_cast<std::int64_t>(file.value(QStringLiteral("size")).toDouble())});
  }
  // A body made when the template was saved is not this template's.
  message.plainAlternative.clear();
}

QString TemplateFolder() {
  // Beside the journal, in the user's data folder (the folder
  // BULKMAIL_CONFIG_DIR names, when set).
  QString folder = qEnvironmentVariable("BULKMAIL_CONFIG_DIR");
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return QDir(folder).filePath(QStringLiteral("templates"));
}

QString TemplatePath(const QString& name) { return QDir(TemplateFolder()).filePath(name + QStringLiteral(".json")); }

void SaveTemplate(const QString& path, const MessageTemplate& message) {
  try {
    // The folder is made private before the file is replaced inside it.
    platform::MakePrivateFolder(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString());
    platform::WriteFileReplacing(QFile::encodeName(path).toStdString(), TemplateFileBytes(message));
  } catch (const std::exception& error) {
    throw ETemplateFile("无法保存模板 " + path.toStdString() + "：" + error.what());
  }
}

void LoadTemplate(const QString& path, MessageTemplate& message) {
  std::string bytes;
  try {
    bytes = platform::ReadWholeFile(QFile::encodeName(path).toStdString());
  } catch (const std::exception& error) {
    throw ETemplateFile("无法读取模板 " + path.toStdString() + "：" + error.what());
  }
  try {
    ApplyTemplateFile(bytes, message);
  } catch (const ETemplateFile& error) {
    throw ETemplateFile("无法读取模板 " + path.toStdString() + "：" + error.what());
  }
}

QStringList SavedTemplates() {
  QStringList names;
  for (const QFileInfo& file : QDir(TemplateFolder()).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
    // completeBaseName drops only the last suffix: "a.b.json" lists as "a.b"; QDir::Name sorts the
    // names.
    names << file.completeBaseName();
  }
  return names;
}

}  // namespace campaign
