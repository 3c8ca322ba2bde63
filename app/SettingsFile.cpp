/*
 * Loads the settings fields from Setup.ini and writes them back, keeping the bytes behind each
 * text field so that unchanged text round-trips exactly. Read fills each text field from the
 * stored setup and records what it showed and the bytes behind it in loaded_; Write later compares
 * each field against that record to decide what to store, so Read must run before Write on the
 * same object. The password is unsealed for display and always sealed again on the way out.
 * SnapshotOf is separate: it turns the fields' current values into connection settings without
 * touching the file.
 */
#include "app/SettingsFile.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

#include "campaign/ServerAddress.h"
#include "campaign/SetupFile.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/SecretProtector.h"
#include "platform/qt/TextBoundary.h"
#include "smtp/SmtpText.h"

namespace app {

namespace {

// Each text key with its field, named: the order is only the order of the
// keys in the file.
struct TextKey {
  const char* name;
  QLineEdit* SettingsFields::*field;
  std::string campaign::StoredSetup::*stored;
};
namespace key = campaign::setup_key;
// Maps each text key to its edit and its member of the stored setup; Read and Write walk this
// table by index, and loaded_ is indexed the same way.
constexpr TextKey kTextFields[] = {
    {key::kServer, &SettingsFields::smtp, &campaign::StoredSetup::server},
    {key::kUser, &SettingsFields::user, &campaign::StoredSetup::user},
    {key::kPassword, &SettingsFields::password, &campaign::StoredSetup::password},
    {key::kEmail, &SettingsFields::email, &campaign::StoredSetup::email},
    {key::kSender, &SettingsFields::sender, &campaign::StoredSetup::sender},
    {key::kHeloName, &SettingsFields::heloName, &campaign::StoredSetup::heloName},
};
// The five first keys; HELONAME comes after PORT and SECURITY.
constexpr size_t kFirstKeys = SettingsFile::kKeys.size();

constexpr size_t kTextKeyCount = std::size(kTextFields);

// Runs only at compile time here, giving the password's row in kTextFields (2), which IsPassword
// and StoredPassword use.
constexpr size_t IndexOf(QLineEdit* SettingsFields::*field) {
  size_t i = 0;
  while (kTextFields[i].field != field) ++i;
  return i;
}
constexpr size_t kPasswordIndex = IndexOf(&SettingsFields::password);

bool IsPassword(size_t index) { return index == kPasswordIndex; }

// No selection (index -1) counts as no encryption; otherwise the combo's items are taken to follow
// the order of campaign::Security.
campaign::Security SecurityOf(const QComboBox* box) {
  const int index = box->currentIndex();
  return index < 0 ? campaign::Security::None : static_cast<campaign::Security>(index);
}

}  // namespace

campaign::ConnectionSettings SnapshotOf(const SettingsFields& f) {
  using platform::qt::FromQString;
  campaign::ConnectionSettings s;
  // For "smtp.example.com:465" the host is smtp.example.com and the port 465, whatever the spin
  // box shows; text that does not parse is used trimmed as the host, with the spin box's port.
  const campaign::ServerAddress server = campaign::ParseServerAddress(FromQString(f.smtp->text()));
  s.host = server.Ok() ? server.host : std::string(smtp::text::Trim(FromQString(f.smtp->text())));
  s.port = server.port.value_or(f.port->value());
  s.security = SecurityOf(f.security);
  s.user = FromQString(f.user->text());
  s.password = FromQString(f.password->text());
  s.email = FromQString(f.email->text());
  s.senderName = FromQString(f.sender->text());
  s.heloName = std::string(smtp::text::Trim(FromQString(f.heloName->text())));
  return s;
}

SettingsFile::SettingsFile(const QString& path)
    : location_(path.isEmpty() ? DefaultLocation()
                               : platform::FileLocation{QFile::encodeName(path).toStdString(),
                                                        QFile::encodeName(path).toStdString()}) {}

platform::FileLocation SettingsFile::DefaultLocation() { return platform::AppDataLocation().File("Setup.ini"); }

QString SettingsFile::Path() const { return QFile::decodeName(QByteArray::fromStdString(location_.writePath)); }

QStringList SettingsFile::Read(const SettingsFields& fields) {
  static_assert(kTextKeyCount == kTextKeys);
  QStringList problems;
  campaign::StoredSetup stored;
  // A file that cannot be read still fills the fields, from a default-constructed setup, and its
  // error joins the problems.
  try {
    stored = campaign::ReadStoredSetup(location_.readPath);
  } catch (const campaign::SetupError& error) {
    problems << QString::fromUtf8(error.what());
  }
  for (size_t i = 0; i < kTextKeyCount; ++i) {
    Loaded& loaded = loaded_[i];
    loaded.bytes = stored.*kTextFields[i].stored;
    std::string shown = loaded.bytes;
    // A sealed password is unsealed only for display; loaded.bytes keeps the sealed form, so
    // StoredPassword can write it back unchanged.
    if (IsPassword(i) && platform::SecretProtector::IsProtected(shown)) {
      // Another user's or a lost key: shown empty, kept until a new one is typed.
      shown = platform::SecretProtector::Unprotect(shown).value_or(std::string());
    }
    loaded.shown = platform::qt::ToQString(shown);
    (fields.*kTextFields[i].field)->setText(loaded.shown);
  }
  // Security is settled before the port because a missing or bad PORT falls back to the standard
  // port of that security.
  campaign::Security security = campaign::Security::StartTls;
  try {
    security = campaign::SecurityOfStored(stored.security);
  } catch (const campaign::SetupError& error) {
    problems << QString::fromUtf8(error.what());
  }
  fields.security->setCurrentIndex(static_cast<int>(security));
  int port = campaign::StandardPort(security);
  try {
    port = campaign::PortOfStored(stored.port, security);
  } catch (const campaign::SetupError& error) {
    problems << QString::fromUtf8(error.what());
  }
  fields.port->setValue(port);
  runOptions_ = stored.run;
  return problems;
}

std::string SettingsFile::StoredText(size_t index, const QLineEdit* edit) const {
  if (IsPassword(index)) return StoredPassword(edit);
  const Loaded& loaded = loaded_[index];
  // Text unchanged since Read writes back the original bytes; edited text is converted afresh,
  // which may throw a CodePageError that Write catches.
  return edit->text() == loaded.shown ? loaded.bytes : platform::qt::FromQString(edit->text());
}

std::string SettingsFile::StoredPassword(const QLineEdit* edit) const {
  const Loaded& loaded = loaded_[kPasswordIndex];
  std::string plain;
  // Unchanged and already sealed: the same sealed bytes. Unchanged but stored plain: sealed now.
  // Edited: the new text is sealed. An empty password is stored as an empty value, never sealed.
  if (edit->text() == loaded.shown) {
    if (platform::SecretProtector::IsProtected(loaded.bytes)) return loaded.bytes;
    plain = loaded.bytes;
  } else {
    plain = platform::qt::FromQString(edit->text());
  }
  return plain.empty() ? std::string() : platform::SecretProtector::Protect(plain);
}

void SettingsFile::Write(const SettingsFields& fields) const {
  try {
    location_.PrepareWrite();
  } catch (const std::runtime_error& e) {
    throw platform::IniFileError(std::string("设置未能保存。") + e.what());
  }
  // Every value first, in the order of the keys; an unstorable one is left out.
  std::vector<std::pair<const char*, std::string>> values;
  QStringList kept;
  const auto addText = [&](size_t i) {
    const QLineEdit* edit = fields.*kTextFields[i].field;
    try {
      values.emplace_back(kTextFields[i].name, StoredText(i, edit));
    } catch (const platform::CodePageError&) {
      kept << edit->accessibleName();
    }
  };
  for (size_t i = 0; i < kFirstKeys; ++i) addText(i);
  values.emplace_back(kPortKey, std::to_string(fields.port->value()));
  values.emplace_back(kSecurityKey, std::string(campaign::SecurityKeyword(SecurityOf(fields.security))));
  for (size_t i = kFirstKeys; i < kTextKeyCount; ++i) addText(i);

  // Keys are written one at a time; the first failure stops the loop, leaving the later keys as
  // they were in the file.
  for (const auto& [key, value] : values) {
    try {
      platform::IniFile::WriteString(location_.writePath, kSection, key, value);
    } catch (const std::exception& e) {
      throw platform::IniFileError(std::string("设置未能全部保存。") + e.what());
    }
  }
  // Raised only after every other key is stored; the message names each kept field by its
  // accessible name.
  if (!kept.isEmpty()) {
    const QString names = kept.join(QStringLiteral("”、“"));
    throw std::runtime_error(
        QStringLiteral("设置“%1”含有设置文件无法保存的字符，文件中保留了原来的值").arg(names).toStdString());
  }
}

}  // namespace app
