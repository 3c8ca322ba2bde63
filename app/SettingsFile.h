#pragma once
#include <QString>
#include <array>
#include <optional>
#include <string>

class QLineEdit;

namespace app {

// The five settings edits, in the order of the file's keys.
struct SettingsFields {
  QLineEdit* smtp = nullptr;      // Edit1, "SMTP"
  QLineEdit* user = nullptr;      // Edit2, "USRNME"
  QLineEdit* password = nullptr;  // Edit3, "USRPWD"
  QLineEdit* email = nullptr;     // Edit4, "EMAIL"
  QLineEdit* sender = nullptr;    // Edit5, "SENDER"
};

// "Setup.ini" beside the executable: read once into the edits when the main
// window is made, written once from them when it is destroyed. The
// password is stored sealed (platform::SecretProtector); a plain one found
// in the file is used and sealed on the next write.
class SettingsFile {
 public:
  static constexpr const char* kSection = "SETUP";
  static constexpr std::array<const char*, 5> kKeys = {"SMTP", "USRNME", "USRPWD", "EMAIL", "SENDER"};

  // An empty path means the folder of the executable.
  explicit SettingsFile(QString path = QString());

  static QString DefaultPath();
  const QString& Path() const { return path_; }

  void Read(const SettingsFields& fields);
  // Writes the keys in order; the first that fails throws an exception
  // naming the file, and the keys after it are not written.
  void Write(const SettingsFields& fields) const;

 private:
  std::string LocalPath() const;
  std::string StoredPassword(const QLineEdit* edit) const;

  QString path_;
  // A sealed password this user's key cannot open (another user's file):
  // kept as it was unless a new password is typed.
  std::optional<std::string> unopenedPassword_;
};

}  // namespace app
