/*
 * Reads the window's settings file into SendSettings and checks values as it goes. Every key is
 * read from the SETUP section with an empty default, so a missing key reads as empty. A sealed
 * password is unsealed, and the port and the security word are validated. Any unusable value
 * becomes a StartError whose message is in Chinese with English beside it.
 */
#include "cli/SetupFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "platform/IniFile.h"
#include "platform/SecretProtector.h"

namespace cli {

namespace {

constexpr const char* kSection = "SETUP";

// Case and surrounding spaces are ignored, and an empty value means no TLS. An unknown word
// returns nullopt, so the caller can quote the text in its error.
std::optional<smtp::TUseTLS> SecurityOf(const std::string& keyword) {
  const QString word = QString::fromStdString(keyword).trimmed().toUpper();
  if (word.isEmpty() || word == QStringLiteral("NONE")) return smtp::TUseTLS::utNoTLSSupport;
  if (word == QStringLiteral("STARTTLS")) return smtp::TUseTLS::utUseExplicitTLS;
  if (word == QStringLiteral("SSL")) return smtp::TUseTLS::utUseImplicitTLS;
  return std::nullopt;
}

// A port written in the file, or the plain SMTP port when none is.
int PortOf(const std::string& text) {
  if (text.empty()) return 25;
  bool ok = false;
  const int port = QString::fromStdString(text).toInt(&ok);
  // toInt fails on text such as "25a", and the range check rejects 0 and 65536.
  if (!ok || port < 1 || port > 65535) {
    throw StartError(QStringLiteral("设置文件中的端口无效：%1 (PORT in the settings file is not a port)")
                         .arg(QString::fromStdString(text)));
  }
  return port;
}

std::string PasswordOf(const std::string& stored) {
  // A value that is not in sealed form is used as a plain password, exactly as stored.
  if (!platform::SecretProtector::IsProtected(stored)) return stored;
  if (std::optional<std::string> plain = platform::SecretProtector::Unprotect(stored)) return *plain;
  throw StartError(QStringLiteral(
      "无法解开设置文件中的密码：它由其他用户或已丢失的密钥保存，请在主程序中重新输入密码 "
      "(the password in the settings file was sealed with another key; enter it again in the window)"));
}

}  // namespace

QString DefaultSetupPath() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Setup.ini")); }

campaign::SendSettings ReadSetupFile(const QString& path) {
  if (!QFileInfo(path).isFile()) {
    throw StartError(QStringLiteral("找不到设置文件：%1 (settings file not found)").arg(path));
  }
  const std::string file = QFile::encodeName(path).toStdString();
  // Each call rereads the file, so the SECURITY value in the error message is read a second time.
  const auto read = [&file](const char* key) { return platform::IniFile::ReadString(file, kSection, key, ""); };
  campaign::SendSettings settings;
  settings.host = read("SMTP");
  settings.user = read("USRNME");
  settings.password = PasswordOf(read("USRPWD"));
  settings.fromAddress = read("EMAIL");
  settings.fromName = read("SENDER");
  settings.port = PortOf(read("PORT"));
  const std::optional<smtp::TUseTLS> security = SecurityOf(read("SECURITY"));
  if (!security) {
    throw StartError(QStringLiteral("设置文件中的 SECURITY 无效：%1 (SECURITY must be NONE, STARTTLS or SSL)")
                         .arg(QString::fromStdString(read("SECURITY"))));
  }
  settings.security = *security;
  settings.greetingName = read("HELONAME");
  // Checked last, so a bad password, port or security word is reported even when the server is
  // also missing.
  if (settings.host.empty()) {
    throw StartError(QStringLiteral("设置文件中没有SMTP服务器：请在主程序“系统设置”中填写 "
                                    "(no SMTP server in the settings file)"));
  }
  return settings;
}

}  // namespace cli
