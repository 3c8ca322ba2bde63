#pragma once
#include <QString>
#include <array>
#include <string>

#include "app/ConnectionSettings.h"
#include "platform/AppDataLocation.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace app {

// The settings fields: the five edits of the file's first keys, in the
// order of those keys, then the connection fields stored under keys of
// their own.
struct SettingsFields {
  QLineEdit* smtp = nullptr;      // Edit1, "SMTP"
  QLineEdit* user = nullptr;      // Edit2, "USRNME"
  QLineEdit* password = nullptr;  // Edit3, "USRPWD"
  QLineEdit* email = nullptr;     // Edit4, "EMAIL"
  QLineEdit* sender = nullptr;    // Edit5, "SENDER"
  QSpinBox* port = nullptr;       // SpinPort, "PORT"
  QComboBox* security = nullptr;  // ComboSecurity, "SECURITY": items in the order of app::Security
  QLineEdit* heloName = nullptr;  // EditHeloName, "HELONAME"
  QComboBox* provider = nullptr;  // ComboProvider: not stored, it follows the server
};

// The fields' values at this moment. A server written "host:port" gives
// its host and its port; Security follows the drop-down.
ConnectionSettings SnapshotOf(const SettingsFields& fields);

// "Setup.ini": read once into the fields when the main window is made,
// written once from them when it is destroyed. Where it lives is
// platform::AppDataLocation's rule. The password is stored sealed
// (platform::SecretProtector); a plain one found in the file is used and
// sealed on the next write. A text field left as it was read is written
// back byte for byte, so nothing the code page cannot show is lost.
class SettingsFile {
 public:
  static constexpr const char* kSection = "SETUP";
  static constexpr std::array<const char*, 5> kKeys = {"SMTP", "USRNME", "USRPWD", "EMAIL", "SENDER"};
  static constexpr const char* kPortKey = "PORT";
  static constexpr const char* kSecurityKey = "SECURITY";
  static constexpr const char* kHeloNameKey = "HELONAME";

  // An empty path: where AppDataLocation puts "Setup.ini".
  explicit SettingsFile(const QString& path = QString());

  static platform::FileLocation DefaultLocation();
  // The file written (and read, once it exists).
  QString Path() const;
  const platform::FileLocation& Location() const { return location_; }

  void Read(const SettingsFields& fields);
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
};

}  // namespace app
