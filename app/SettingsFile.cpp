#include "app/SettingsFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <stdexcept>

#include "platform/IniFile.h"
#include "platform/SecretProtector.h"
#include "platform/qt/TextBoundary.h"

namespace app {

namespace {

constexpr size_t kPasswordKey = 2;

std::array<QLineEdit*, 5> InOrder(const SettingsFields& fields) {
  return {fields.smtp, fields.user, fields.password, fields.email, fields.sender};
}

}  // namespace

SettingsFile::SettingsFile(QString path) : path_(path.isEmpty() ? DefaultPath() : std::move(path)) {}

QString SettingsFile::DefaultPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Setup.ini"); }

std::string SettingsFile::LocalPath() const { return QFile::encodeName(path_).toStdString(); }

void SettingsFile::Read(const SettingsFields& fields) {
  const std::array<QLineEdit*, 5> edits = InOrder(fields);
  for (size_t i = 0; i < edits.size(); ++i) {
    std::string value = platform::IniFile::ReadString(LocalPath(), kSection, kKeys[i], "");
    if (i == kPasswordKey && platform::SecretProtector::IsProtected(value)) {
      std::optional<std::string> plain = platform::SecretProtector::Unprotect(value);
      if (!plain) unopenedPassword_ = value;
      value = plain.value_or(std::string());
    }
    edits[i]->setText(platform::qt::ToQString(value));
  }
}

std::string SettingsFile::StoredPassword(const QLineEdit* edit) const {
  const std::string plain = platform::qt::FromQString(edit->text());
  if (plain.empty()) return unopenedPassword_.value_or(std::string());
  return platform::SecretProtector::Protect(plain);
}

void SettingsFile::Write(const SettingsFields& fields) const {
  const std::array<QLineEdit*, 5> edits = InOrder(fields);
  for (size_t i = 0; i < edits.size(); ++i) {
    std::string value;
    try {
      value = i == kPasswordKey ? StoredPassword(edits[i]) : platform::qt::FromQString(edits[i]->text());
    } catch (const std::exception& e) {
      throw platform::IniFileError("Cannot write file \"" + LocalPath() + "\". " + e.what());
    }
    platform::IniFile::WriteString(LocalPath(), kSection, kKeys[i], value);
  }
}

}  // namespace app
