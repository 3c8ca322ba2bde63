/*
 * Converts between a connection string and separate fields for the "Build..." dialog.
 * FieldsFromConnectionString parses the string and assigns each part to a field through TakePart.
 * Parts with no field are kept verbatim in otherParts. ConnectionStringFromFields writes the
 * provider and the non-empty fields in a fixed order, then appends those kept parts.
 * TDataLinkBuilder shows the fields, enables only those its provider uses, and can open a DbSource
 * on the result to test it. Build runs the dialog from a starting string and returns the rebuilt
 * one.
 */
#include "app/recipients/DataLinkBuilder.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/AsciiText.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/TextBoundary.h"
#include "recipients/DbSource.h"

namespace recipients {

namespace {

using platform::qt::FromQString;
using platform::qt::ToQString;

// An ODBC value keeps its braces in a parsed string; the field shows it bare.
std::string WithoutBraces(const std::string& value) {
  // Doubled closing braces inside are undone. For example, "{a}}b}" gives "a" and then "}" with
  // its twin skipped, then "b", so the result is "a}b". Values shorter than 2 or not wrapped in
  // braces are returned as they are.
  if (value.size() < 2 || value.front() != '{' || value.back() != '}') return value;
  std::string out;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    out += value[i];
    if (value[i] == '}' && value[i + 1] == '}') ++i;
  }
  return out;
}

// This is the inverse of WithoutBraces: every "}" is doubled, so "a}b" becomes "{a}}b}".
std::string InBraces(const std::string& value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + '}';
}

// Compares the key with each name through platform::ascii::SameText.
bool IsAnyKey(std::string_view key, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (platform::ascii::SameText(key, name)) return true;
  }
  return false;
}

// Puts a part into its field; false when there is no field for it.
bool TakePart(DataLinkFields& fields, const ConnectionStringPart& part) {
  const bool odbc = fields.provider == DbProvider::Odbc;
  // Only ODBC values lose their braces; other providers keep the value as parsed.
  const std::string value = odbc ? WithoutBraces(part.value) : part.value;
  // These keys are claimed but dropped. The provider is written again from fields.provider, and
  // "Persist Security Info" is not carried over.
  if (IsAnyKey(part.key, {"Provider", "Persist Security Info"})) return true;
  if (fields.provider == DbProvider::Sqlite) {
    // For SQLite, only the file keys have a field, so every other part, a password included, ends
    // up in otherParts.
    if (!IsAnyKey(part.key, {"Data Source", "Database"})) return false;
    fields.server = value;
    return true;
  }
  if (odbc && platform::ascii::SameText(part.key, "Driver")) {
    fields.odbcDriver = value;
  } else if (IsAnyKey(part.key, odbc ? std::initializer_list<std::string_view>{"Server"}
                                     : std::initializer_list<std::string_view>{"Host", "Server", "Data Source"})) {
    fields.server = value;
  } else if (platform::ascii::SameText(part.key, "Port")) {
    fields.port = value;
  } else if (IsAnyKey(part.key, {"Database", "Initial Catalog"})) {
    fields.database = value;
  } else if (IsAnyKey(part.key, {"User ID", "User", "UID"})) {
    fields.user = value;
  } else if (IsPasswordKey(part.key)) {
    fields.password = value;
  } else {
    return false;
  }
  return true;
}

void AddPart(std::string& out, const char* key, const std::string& value, bool odbc) {
  // Empty fields produce no part, so with an empty port no "Port=" is written.
  if (value.empty()) return;
  out += ';';
  out += key;
  out += '=';
  out += odbc ? QuoteOdbcValue(value) : QuoteConnectionValue(value);
}

QLineEdit* NewEdit(QWidget* parent, const char* objectName) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(objectName));
  return edit;
}

}  // namespace

DataLinkFields FieldsFromConnectionString(std::string_view text) {
  const ConnectionString parsed = ConnectionString::Parse(text);
  DataLinkFields fields;
  fields.provider = parsed.Provider();
  for (const ConnectionStringPart& part : parsed.Parts()) {
    // Unclaimed parts keep their original text, in their original order.
    if (!TakePart(fields, part)) fields.otherParts.push_back(part.text);
  }
  return fields;
}

std::string ConnectionStringFromFields(const DataLinkFields& fields) {
  std::string out;
  switch (fields.provider) {
    case DbProvider::Sqlite:
      // The provider always comes first, followed by that provider's fields in a fixed order.
      // Fields the provider does not use are not written.
      out = "Provider=SQLite";
      AddPart(out, "Data Source", fields.server, false);
      break;
    case DbProvider::PostgreSql:
      out = "Provider=PostgreSQL";
      AddPart(out, "Host", fields.server, false);
      AddPart(out, "Port", fields.port, false);
      AddPart(out, "Database", fields.database, false);
      AddPart(out, "User ID", fields.user, false);
      AddPart(out, "Password", fields.password, false);
      break;
    case DbProvider::Odbc:
      out = "Provider=ODBC";
      // The driver name always goes in braces: most carry blanks.
      if (!fields.odbcDriver.empty()) out += ";Driver=" + InBraces(fields.odbcDriver);
      AddPart(out, "Server", fields.server, true);
      AddPart(out, "Port", fields.port, true);
      AddPart(out, "Database", fields.database, true);
      AddPart(out, "UID", fields.user, true);
      AddPart(out, "PWD", fields.password, true);
      break;
  }
  // The kept parts are appended verbatim after the fields, with no further quoting.
  for (const std::string& part : fields.otherParts) out += ";" + part;
  return out;
}

TDataLinkBuilder::TDataLinkBuilder(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("数据链接属性"));
  provider_ = new QComboBox(this);
  provider_->setObjectName(QStringLiteral("ProviderBox"));
  // The item order must match the DbProvider values, because SetFields, Fields and ProviderChanged
  // cast between the combo index and the enum.
  provider_->addItems({QStringLiteral("SQLite"), QStringLiteral("PostgreSQL"), QStringLiteral("ODBC")});
  odbcDriver_ = NewEdit(this, "OdbcDriverEdit");
  server_ = NewEdit(this, "ServerEdit");
  browseFile_ = new QPushButton(QStringLiteral("..."), this);
  browseFile_->setObjectName(QStringLiteral("BrowseFileButton"));
  browseFile_->setAccessibleName(QStringLiteral("选择数据库文件"));
  port_ = NewEdit(this, "PortEdit");
  database_ = NewEdit(this, "DatabaseEdit");
  user_ = NewEdit(this, "UserEdit");
  password_ = NewEdit(this, "PasswordEdit");
  password_->setEchoMode(QLineEdit::Password);

  auto* serverRow = new QHBoxLayout;
  serverRow->addWidget(server_);
  serverRow->addWidget(browseFile_);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("数据库类型(&P)："), provider_);
  form->addRow(QStringLiteral("ODBC 驱动程序(&D)："), odbcDriver_);
  auto* serverLabel = new QLabel(QStringLiteral("文件或服务器(&F)："), this);
  serverLabel->setBuddy(server_);
  form->addRow(serverLabel, serverRow);
  form->addRow(QStringLiteral("端口(&O)："), port_);
  form->addRow(QStringLiteral("数据库(&B)："), database_);
  form->addRow(QStringLiteral("用户名(&U)："), user_);
  form->addRow(QStringLiteral("密码(&W)："), password_);

  auto* test = new QPushButton(QStringLiteral("测试连接(&T)"), this);
  test->setObjectName(QStringLiteral("TestButton"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(test, 0, Qt::AlignLeft);
  layout->addWidget(buttons);

  connect(provider_, &QComboBox::currentIndexChanged, this, &TDataLinkBuilder::ProviderChanged);
  connect(browseFile_, &QPushButton::clicked, this, &TDataLinkBuilder::BrowseFile);
  connect(test, &QPushButton::clicked, this, &TDataLinkBuilder::TestConnection);
  connect(buttons, &QDialogButtonBox::accepted, this, &TDataLinkBuilder::Accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Sets the enabled state for the initial SQLite selection, since no index change has fired yet.
  ProviderChanged();
}

void TDataLinkBuilder::SetFields(const DataLinkFields& fields) {
  // The signal only fires when the index changes, so ProviderChanged is called again at the end
  // for an unchanged provider.
  provider_->setCurrentIndex(static_cast<int>(fields.provider));
  odbcDriver_->setText(ToQString(fields.odbcDriver));
  server_->setText(ToQString(fields.server));
  port_->setText(ToQString(fields.port));
  database_->setText(ToQString(fields.database));
  user_->setText(ToQString(fields.user));
  password_->setText(ToQString(fields.password));
  // Kept so that parts without a field survive the round trip through the dialog.
  otherParts_ = fields.otherParts;
  ProviderChanged();
}

DataLinkFields TDataLinkBuilder::Fields() const {
  DataLinkFields fields;
  fields.provider = static_cast<DbProvider>(provider_->currentIndex());
  const bool sqlite = fields.provider == DbProvider::Sqlite;
  fields.server = FromQString(server_->text());
  // Disabled fields are not read: SQLite keeps only the server, and only ODBC keeps the driver, so
  // text typed under another provider is dropped.
  if (fields.provider == DbProvider::Odbc) fields.odbcDriver = FromQString(odbcDriver_->text());
  if (!sqlite) {
    fields.port = FromQString(port_->text());
    fields.database = FromQString(database_->text());
    fields.user = FromQString(user_->text());
    fields.password = FromQString(password_->text());
  }
  fields.otherParts = otherParts_;
  return fields;
}

void TDataLinkBuilder::ProviderChanged() {
  const auto provider = static_cast<DbProvider>(provider_->currentIndex());
  const bool sqlite = provider == DbProvider::Sqlite;
  odbcDriver_->setEnabled(provider == DbProvider::Odbc);
  browseFile_->setEnabled(sqlite);
  // Disabling keeps each edit's text, so switching back restores what was typed.
  for (QLineEdit* edit : {port_, database_, user_, password_}) edit->setEnabled(!sqlite);
}

void TDataLinkBuilder::BrowseFile() {
  // The file dialog starts from the current server text, and a cancelled dialog leaves that text
  // unchanged.
  const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择数据库文件"), server_->text());
  if (!file.isEmpty()) server_->setText(file);
}

void TDataLinkBuilder::TestConnection() {
  platform::qt::GuardCommand(this, [this] {
    DbSource source;
    source.SetConnectionString(ConnectionStringFromFields(Fields()));
    // If opening throws, the success message is not reached. The source goes away when the lambda
    // ends.
    source.Open();
    platform::qt::ShowInformation(this, QStringLiteral("测试连接成功。"), windowTitle());
  });
}

void TDataLinkBuilder::Accept() {
  platform::qt::GuardCommand(this, [this] {
    // If Fields throws on a text the code page cannot hold, accept is not reached and the dialog
    // stays open.
    built_ = ConnectionStringFromFields(Fields());
    accept();
  });
}

std::optional<std::string> TDataLinkBuilder::Build(QWidget* parent, const std::string& text) {
  TDataLinkBuilder builder(parent);
  try {
    // On a parse error, the constructor's defaults remain: SQLite with every field empty.
    builder.SetFields(FieldsFromConnectionString(text));
  } catch (const ConnectionStringError&) {
    // Not a string we can take apart: start from empty fields.
  }
  if (builder.exec() != QDialog::Accepted) return std::nullopt;
  return builder.built_;
}

}  // namespace recipients
