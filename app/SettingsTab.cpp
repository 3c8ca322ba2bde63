/*
 * Builds the settings tab and keeps its fields consistent while the user edits them. The
 * constructor lays out the login group and the user group, a red message line, the settings-file
 * label and a read-only usage note; the two Build functions create every widget in fields_. The
 * user's choice of provider fills in host, security and port; a change of security proposes its
 * standard port; and when editing of the server finishes, a "host:port" entry is split and the
 * provider re-selected. ShowMessage is the single place that refused or misunderstood input is
 * reported.
 */
#include "app/SettingsTab.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStringList>
#include <QToolTip>
#include <algorithm>

#include "app/ProviderPresets.h"
#include "app/PublisherLinks.h"
#include "campaign/ServerAddress.h"
#include "platform/BuildInfo.h"
#include "platform/qt/CodePageValidator.h"

namespace app {

namespace {

// Read-only, on the tool-tip colours.
void UseNoteLook(QPlainTextEdit* memo) {
  memo->setReadOnly(true);
  QPalette colours = memo->palette();
  colours.setColor(QPalette::Base, colours.color(QPalette::ToolTipBase));
  colours.setColor(QPalette::Text, colours.color(QPalette::ToolTipText));
  memo->setPalette(colours);
}

QStringList UsageNote() {
  return {QString::fromUtf8(links::kNameAndVersion),
          QStringLiteral("%1。%2").arg(QString::fromUtf8(links::kCopyright), QString::fromUtf8(links::kLicence)),
          QString(),
          QStringLiteral("完整的使用说明：菜单“帮助 → 使用说明”（F1）"),
          QString(),
          QStringLiteral("登录设置中的各项是必须填写的"),
          QStringLiteral("发邮件时在需要发邮件的地址前打勾")};
}

// Wide enough for a whole address or a Chinese company name without
// scrolling inside the field.
int FieldWidth(const QWidget* field) {
  const QFontMetrics metrics(field->font());
  // The wider of a long address and a long Chinese company name, plus 16 pixels.
  return std::max(metrics.horizontalAdvance(QStringLiteral("marketing@company.com.cn")),
                  metrics.horizontalAdvance(QStringLiteral("北京某某科技发展有限公司"))) +
         16;
}

// The security combo's item index is cast straight to campaign::Security here and in SettingsFile,
// so this order must match that enum.
constexpr const char* kSecurityNames[] = {"无", "STARTTLS", "SSL/TLS"};  // in the order of campaign::Security

const QString kAuthCodeNote = QStringLiteral(
    "QQ邮箱、163/126邮箱、阿里云邮箱、腾讯企业邮等服务商要求在此填写授权码（在网页邮箱的设置中开启SMTP服务后获得），"
    "而不是网页登录密码；Gmail 和 Outlook 要求填写应用专用密码。");

}  // namespace

SettingsTab::SettingsTab(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TabSheet2"));
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("LabelSettingsMessage"));
  message_->setWordWrap(true);
  QPalette red = message_->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  message_->setPalette(red);
  message_->hide();
  fileLabel_ = new QLabel(this);
  fileLabel_->setObjectName(QStringLiteral("LabelSettingsFile"));
  fileLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* note = new QPlainTextEdit(this);
  note->setObjectName(QStringLiteral("RzMemo1"));
  note->setAccessibleName(QStringLiteral("使用说明"));
  note->setLineWrapMode(QPlainTextEdit::NoWrap);
  note->setPlainText(UsageNote().join(QLatin1Char('\n')));
  UseNoteLook(note);

  auto* layout = new QGridLayout(this);
  layout->addWidget(BuildLoginGroup(), 0, 0);
  layout->addWidget(BuildUserGroup(), 0, 1);
  layout->addWidget(message_, 1, 0, 1, 2);
  layout->addWidget(fileLabel_, 2, 0, 1, 2);
  layout->addWidget(note, 3, 0, 1, 2);
  layout->setRowStretch(3, 1);
  layout->setColumnStretch(0, 3);
  layout->setColumnStretch(1, 2);
}

// Every edit made here refuses characters the code page cannot store, so Write seldom meets one; a
// refusal shows which characters were refused.
QLineEdit* SettingsTab::NewEdit(const char* name, const QString& label) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setAccessibleName(label);
  edit->setMinimumWidth(FieldWidth(edit));
  auto* validator = new platform::qt::CodePageValidator(edit);
  edit->setValidator(validator);
  connect(edit, &QLineEdit::inputRejected, this, [this, validator] {
    ShowMessage(platform::qt::UnstorableCharacterMessage(validator->Refused()));
  });
  return edit;
}

QWidget* SettingsTab::BuildLoginGroup() {
  fields_.provider = new QComboBox(this);
  fields_.provider->setObjectName(QStringLiteral("ComboProvider"));
  fields_.provider->setAccessibleName(QStringLiteral("邮件服务商"));
  fields_.provider->addItem(QStringLiteral("自定义"));
  for (const ProviderPreset& preset : ProviderPresets()) fields_.provider->addItem(QString::fromUtf8(preset.name));

  fields_.smtp = NewEdit("Edit1", QStringLiteral("SMTP服务器"));
  fields_.smtp->setPlaceholderText(QStringLiteral("服务器 或 服务器:端口"));
  fields_.port = new QSpinBox(this);
  fields_.port->setObjectName(QStringLiteral("SpinPort"));
  fields_.port->setAccessibleName(QStringLiteral("端口"));
  // The spin box starts at the standard port for no encryption; SettingsFile::Read replaces it.
  fields_.port->setRange(1, 65535);
  fields_.port->setValue(campaign::StandardPort(campaign::Security::None));
  fields_.security = new QComboBox(this);
  fields_.security->setObjectName(QStringLiteral("ComboSecurity"));
  fields_.security->setAccessibleName(QStringLiteral("加密方式"));
  for (const char* name : kSecurityNames) fields_.security->addItem(QString::fromUtf8(name));
  fields_.user = NewEdit("Edit2", QStringLiteral("登录用户名"));
  fields_.password = NewEdit("Edit3", QStringLiteral("登录密码"));
  fields_.password->setEchoMode(QLineEdit::Password);
  // Masks with code 42, an asterisk, instead of the style's default mask character.
  fields_.password->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  auto* authNote = new QLabel(kAuthCodeNote, this);
  authNote->setObjectName(QStringLiteral("LabelAuthCode"));
  authNote->setWordWrap(true);
  QPalette grey = authNote->palette();
  grey.setColor(QPalette::WindowText, QColor(90, 90, 90));
  authNote->setPalette(grey);

  auto* portRow = new QHBoxLayout;
  portRow->addWidget(fields_.port);
  auto* securityLabel = new QLabel(fields_.security->accessibleName(), this);
  // The buddy sends the label's focus to the combo it names.
  securityLabel->setBuddy(fields_.security);
  portRow->addWidget(securityLabel);
  portRow->addWidget(fields_.security, 1);

  auto* box = new QGroupBox(QStringLiteral("登录设置"), this);
  auto* form = new QFormLayout(box);
  form->addRow(QStringLiteral("服务商"), fields_.provider);
  form->addRow(fields_.smtp->accessibleName(), fields_.smtp);
  form->addRow(fields_.port->accessibleName(), portRow);
  form->addRow(fields_.user->accessibleName(), fields_.user);
  form->addRow(fields_.password->accessibleName(), fields_.password);
  form->addRow(authNote);

  // activated fires only on the user's own choice, so setCurrentIndex calls from Read or
  // ShowProviderOfServer do not re-apply a preset or reset the port.
  connect(fields_.provider, &QComboBox::activated, this, &SettingsTab::ApplyProvider);
  connect(fields_.security, &QComboBox::activated, this, &SettingsTab::ProposePort);
  // editingFinished fires on Return or when focus leaves the field.
  connect(fields_.smtp, &QLineEdit::editingFinished, this, &SettingsTab::SplitServerAndPort);
  return box;
}

QWidget* SettingsTab::BuildUserGroup() {
  fields_.email = NewEdit("Edit4", QStringLiteral("您的Email"));
  fields_.sender = NewEdit("Edit5", QStringLiteral("您的姓名"));
  // Not made by NewEdit: its own validator limits it to ASCII name characters, so the code-page
  // check is not needed.
  fields_.heloName = new QLineEdit(this);
  fields_.heloName->setObjectName(QStringLiteral("EditHeloName"));
  fields_.heloName->setAccessibleName(QStringLiteral("问候名"));
  fields_.heloName->setPlaceholderText(QStringLiteral("留空则自动"));
  fields_.heloName->setToolTip(
      QStringLiteral("向服务器问候（EHLO）时报的本机名称，应是完整域名，如 mail.example.com。"
                     "留空时自动使用本机的完整域名，没有时使用本机地址。"));
  // A domain name or an address literal such as [192.0.2.10].
  fields_.heloName->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[A-Za-z0-9.\\-\\[\\]:]*")), fields_.heloName));
  connect(fields_.heloName, &QLineEdit::inputRejected, this, [this] {
    ShowMessage(QStringLiteral("问候名只能由字母、数字、点和连字符组成（地址写成 [192.0.2.10]）。"));
  });

  auto* box = new QGroupBox(QStringLiteral("用户设置"), this);
  auto* form = new QFormLayout(box);
  for (QLineEdit* edit : {fields_.email, fields_.sender, fields_.heloName}) form->addRow(edit->accessibleName(), edit);
  return box;
}

void SettingsTab::ApplyProvider(int index) {
  // Index 0 is the 自定义 item added before the presets, so preset n sits at combo index n + 1.
  if (index <= 0) return;  // 自定义 leaves the fields as they are
  const ProviderPreset& preset = ProviderPresets()[static_cast<size_t>(index - 1)];
  fields_.smtp->setText(QString::fromLatin1(preset.host));
  fields_.security->setCurrentIndex(static_cast<int>(preset.security));
  fields_.port->setValue(preset.port);
  // Clears any earlier complaint, since the fields now hold a known-good server.
  ShowMessage(QString());
}

void SettingsTab::ProposePort(int securityIndex) {
  // Replaces whatever port was typed, even a custom one.
  fields_.port->setValue(campaign::StandardPort(static_cast<campaign::Security>(securityIndex)));
}

// The server field is read as UTF-8 here, not in the code page: a name or
// an address is ASCII, and text read from a damaged file must not throw.
void SettingsTab::SplitServerAndPort() {
  const campaign::ServerAddress server = campaign::ParseServerAddress(fields_.smtp->text().toStdString());
  // An entry that does not parse stays as typed, and the parser's error is shown.
  if (!server.Ok()) {
    ShowMessage(QString::fromStdString(server.error));
    return;
  }
  ShowMessage(QString());
  if (server.port) {
    // A host containing ':' is an IPv6 address and gets its brackets back; "[2001:db8::1]:587"
    // leaves "[2001:db8::1]" in the field and 587 in the spin box.
    const bool ipv6 = server.host.find(':') != std::string::npos;
    fields_.smtp->setText(QString::fromStdString(ipv6 ? "[" + server.host + "]" : server.host));
    fields_.port->setValue(*server.port);
  }
  ShowProviderOfServer();
}

void SettingsTab::ShowProviderOfServer() {
  const campaign::ServerAddress server = campaign::ParseServerAddress(fields_.smtp->text().toStdString());
  const ProviderPreset* preset = FindProviderByHost(server.host);
  // The preset's offset in ProviderPresets() plus one for 自定义; a host with no preset selects 自定义.
  fields_.provider->setCurrentIndex(preset == nullptr ? 0 : static_cast<int>(preset - ProviderPresets().data()) + 1);
}

void SettingsTab::ShowSettingsFile(const SettingsFile& file) {
  QString text = QStringLiteral("设置文件：") + file.Path();
  const platform::FileLocation& where = file.Location();
  // The paths differ when the settings were read from another place than the one written; both are
  // shown.
  if (where.readPath != where.writePath) {
    text += QStringLiteral("（现从 %1 读取）").arg(QFile::decodeName(QByteArray::fromStdString(where.readPath)));
  }
  fileLabel_->setText(text);
}

// An empty text hides the line. Non-empty text, when a widget sent the signal being handled, also
// pops up as a tool tip just below that widget.
void SettingsTab::ShowMessage(const QString& text) {
  message_->setText(text);
  message_->setVisible(!text.isEmpty());
  if (!text.isEmpty()) {
    if (auto* field = qobject_cast<QWidget*>(sender())) QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), text, field);
  }
}

}  // namespace app
