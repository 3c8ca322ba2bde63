#pragma once
#include <QString>
#include <array>
#include <string>

#include <QStringList>

#include "campaign/ConnectionSettings.h"
#include "campaign/SendSettings.h"
#include "campaign/SetupFile.h"
#include "platform/AppDataLocation.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace app {

// The settings fields: the five edits of the file's first keys, in the
// order of those keys, then the connection fields stored under keys of
// their own.
struct SettingsFields {
  QLineEdit* smtp = nullptr;      // Edit1 SMTP服务器, "SMTP"
  QLineEdit* user = nullptr;      // Edit2 登录用户名, "USRNME"
  QLineEdit* password = nullptr;  // Edit3 登录密码, "USRPWD"
  QLineEdit* email = nullptr;     // Edit4 您的Email, "EMAIL"
  QLineEdit* sender = nullptr;    // Edit5 您的姓名, "SENDER"
  QSpinBox* port = nullptr;       // SpinPort, "PORT"
  QComboBox* security = nullptr;  // ComboSecurity, "SECURITY": items in the order of campaign::Security
  QLineEdit* heloName = nullptr;  // EditHeloName, "HELONAME"
  QComboBox* provider = nullptr;  // ComboProvider: not stored, it follows the server
};

// The fields' values at this moment. A server written "host:port" gives
// its host and its port; one that is not understood is taken whole as the
// host, so the connection's error names it. campaign::Security follows the drop-down.
campaign::ConnectionSettings SnapshotOf(const SettingsFields& fields);

// "Setup.ini": read once into the fields when the main window is made,
// written once from them when it is destroyed. Where it lives is
// platform::AppDataLocation's rule. The password is stored sealed
// (platform::SecretProtector); a plain one found in the file is used and
// sealed on the next write. A text field left as it was read is written
// back byte for byte, so nothing the code page cannot show is lost.
class SettingsFile {
 public:
  static constexpr const char* kSection = campaign::setup_key::kSection;
  // The five first keys, in the order the file has always had them.
  static constexpr std::array<const char*, 5> kKeys = {
      campaign::setup_key::kServer, campaign::setup_key::kUser, campaign::setup_key::kPassword,
      campaign::setup_key::kEmail, campaign::setup_key::kSender};
  static constexpr const char* kPortKey = campaign::setup_key::kPort;
  static constexpr const char* kSecurityKey = campaign::setup_key::kSecurity;

  // An empty path: where AppDataLocation puts "Setup.ini".
  explicit SettingsFile(const QString& path = QString());
  explicit SettingsFile(platform::FileLocation location) : location_(std::move(location)) {}

  static platform::FileLocation DefaultLocation();
  // The file written (and read, once it exists).
  QString Path() const;
  const platform::FileLocation& Location() const { return location_; }

  // Shows the file's values in the fields, by the rules of
  // campaign/SetupFile. Returns what the file holds that no connection can
  // use, in Chinese: an unknown SECURITY (shown as STARTTLS, which never
  // sends the password in the clear) or a bad PORT (shown as the port of
  // the security).
  QStringList Read(const SettingsFields& fields);
  // The run options the file held when it was read.
  const campaign::RunOptions& StoredRunOptions() const { return runOptions_; }
  // Writes the keys in order. A file that cannot be written throws an
  // exception naming it, and the keys after the failing one are not
  // written. A field whose text the code page cannot hold keeps the value
  // the file had; the others are all written, then an exception names it.
  void Write(const SettingsFields& fields) const;

 private:
  // A text field as read: what it showed and the bytes behind it.
  struct Loaded {
    QString shown;
    std::string bytes;
  };
  static constexpr size_t kTextKeys = 6;  // the five, then HELONAME

  std::string StoredText(size_t index, const QLineEdit* edit) const;
  std::string StoredPassword(const QLineEdit* edit) const;

  platform::FileLocation location_;
  std::array<Loaded, kTextKeys> loaded_;
  campaign::RunOptions runOptions_;
};

}  // namespace app
