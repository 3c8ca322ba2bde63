/*
 * Edits a connection string either as a data link file from the data link folder or as a typed
 * string that can be built with TDataLinkBuilder. Load chooses the mode from the starting string.
 * Any password in that string is taken out of the visible edit and kept in hiddenPassword_. Result
 * and Build put the password back before the string leaves the editor. Edit runs the whole cycle
 * and returns the caller's own string when nothing but the password's placement would differ.
 */
#include "app/recipients/ConnectionEditor.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/AsciiText.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/TextBoundary.h"
#include "recipients/ConnectionString.h"
#include "app/recipients/DataLinkBuilder.h"

namespace recipients {

namespace {

using platform::qt::FromQString;
using platform::qt::ToQString;

QString DataLinkFolderPath() { return ToQString(DataLinkFolder()); }

// A file in the data link folder is shown by its name alone.
QString ShownDataLinkFile(const QString& path) {
  const QFileInfo info(path);
  // Only an exact match of the folder text shortens the path. Any other spelling of the same
  // folder is shown in full.
  if (info.path() == DataLinkFolderPath()) return info.fileName();
  return path;
}

// This is the browse function used unless SetBrowseFunction replaces it.
QString DefaultBrowse(QWidget* parent, const QString& folder) {
  return QFileDialog::getOpenFileName(parent, QStringLiteral("选择数据链接文件"), folder,
                                      QStringLiteral("数据链接文件 (*.udl);;所有文件 (*)"));
}

bool StartsWithFileName(const std::string& text) {
  // Leading blanks are ignored before the "FILE NAME=" prefix is looked for.
  return platform::ascii::StartsWithText(platform::ascii::TrimLeft(text), "FILE NAME=");
}

QPushButton* NewButton(QWidget* parent, const QString& text, const char* objectName) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(objectName));
  return button;
}

}  // namespace

bool IsChangedConnectionString(const std::string& before, const std::string& after) {
  // The visible parts and the password parts are compared separately. A change to either one
  // counts as a change.
  return WithoutPassword(before) != WithoutPassword(after) || PasswordParts(before) != PasswordParts(after);
}

TConnEditForm::TConnEditForm(QWidget* parent, const QString& caption) : QDialog(parent), browse_(DefaultBrowse) {
  setWindowTitle(caption);
  auto* group = new QGroupBox(QStringLiteral(" 连接来源 "), this);
  group->setObjectName(QStringLiteral("SourceofConnection"));
  useDataLinkFile_ = new QRadioButton(QStringLiteral("使用数据链接文件(&L)"), group);
  useDataLinkFile_->setObjectName(QStringLiteral("UseDataLinkFile"));
  dataLinkFile_ = new QComboBox(group);
  dataLinkFile_->setObjectName(QStringLiteral("DataLinkFile"));
  dataLinkFile_->setEditable(true);
  dataLinkFile_->setInsertPolicy(QComboBox::NoInsert);
  dataLinkFile_->setAccessibleName(QStringLiteral("数据链接文件"));
  browseButton_ = NewButton(group, QStringLiteral("浏览(&B)..."), "Browse");
  useConnectionString_ = new QRadioButton(QStringLiteral("使用连接字符串(&C)"), group);
  useConnectionString_->setObjectName(QStringLiteral("UseConnectionString"));
  connectionString_ = new QLineEdit(group);
  connectionString_->setObjectName(QStringLiteral("ConnectionString"));
  connectionString_->setAccessibleName(QStringLiteral("连接字符串"));
  connectionString_->setMinimumWidth(360);
  build_ = NewButton(group, QStringLiteral("生成(&U)..."), "Build");

  auto* grid = new QGridLayout(group);
  grid->addWidget(useDataLinkFile_, 0, 0, 1, 2);
  grid->addWidget(dataLinkFile_, 1, 0);
  grid->addWidget(browseButton_, 1, 1);
  grid->addWidget(useConnectionString_, 2, 0, 1, 2);
  grid->addWidget(connectionString_, 3, 0);
  grid->addWidget(build_, 3, 1);

  auto* ok = NewButton(this, QStringLiteral("确定"), "OKButton");
  ok->setDefault(true);
  auto* cancel = NewButton(this, QStringLiteral("取消"), "CancelButton");
  auto* help = NewButton(this, QStringLiteral("帮助(&H)"), "HelpButton");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);

  connect(useDataLinkFile_, &QRadioButton::clicked, this, [this] { SelectMode(true); });
  connect(useConnectionString_, &QRadioButton::clicked, this, [this] { SelectMode(false); });
  connect(browseButton_, &QPushButton::clicked, this, &TConnEditForm::Browse);
  connect(build_, &QPushButton::clicked, this, &TConnEditForm::Build);
  connect(ok, &QPushButton::clicked, this, &TConnEditForm::Accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, &TConnEditForm::Help);
  FillDataLinkFiles();
  // The form starts in connection string mode, and Load switches it if needed.
  SelectMode(false);
}

void TConnEditForm::FillDataLinkFiles() {
  const QDir folder(DataLinkFolderPath());
  dataLinkFile_->clear();
  dataLinkFile_->addItems(
      folder.entryList({QStringLiteral("*.udl"), QStringLiteral("*.UDL")}, QDir::Files, QDir::Name));
  // Adding items selects the first one, so the text is emptied to start with no file chosen.
  dataLinkFile_->setEditText(QString());
}

void TConnEditForm::SelectMode(bool dataLinkFile) {
  // Both buttons are set explicitly. Only the controls of the chosen mode are enabled; the others
  // keep their text.
  useDataLinkFile_->setChecked(dataLinkFile);
  useConnectionString_->setChecked(!dataLinkFile);
  dataLinkFile_->setEnabled(dataLinkFile);
  browseButton_->setEnabled(dataLinkFile);
  connectionString_->setEnabled(!dataLinkFile);
  build_->setEnabled(!dataLinkFile);
}

void TConnEditForm::Load(const std::string& current) {
  // Cleared first so a password from an earlier Load cannot be joined to a data-link result or
  // another string.
  hiddenPassword_.clear();
  if (StartsWithFileName(current)) {
    const std::optional<std::string> file = DataLinkFileName(current);
    // A "FILE NAME=" string without a readable file name leaves the file field empty.
    dataLinkFile_->setEditText(ShownDataLinkFile(ToQString(file.value_or(std::string()))));
    SelectMode(true);
    return;
  }
  connectionString_->setText(ToQString(WithoutPassword(current)));
  hiddenPassword_ = PasswordParts(current);
  SelectMode(false);
}

std::string TConnEditForm::Result() const {
  if (useConnectionString_->isChecked()) {
    // The edit never holds the password, so the kept parts are joined back here.
    return WithPasswordParts(FromQString(connectionString_->text()), hiddenPassword_);
  }
  const std::string choice = FromQString(dataLinkFile_->currentText().trimmed());
  // A blank file choice yields an empty string rather than "FILE NAME=" with nothing after it.
  if (choice.empty()) return {};
  return "FILE NAME=" + QuoteConnectionValue(DataLinkPath(choice));
}

void TConnEditForm::Browse() {
  const QString file = browse_(this, DataLinkFolderPath());
  // A cancelled browse returns an empty text and leaves the field unchanged.
  if (!file.isEmpty()) dataLinkFile_->setEditText(ShownDataLinkFile(file));
}

void TConnEditForm::Build() {
  platform::qt::GuardCommand(this, [this] {
    // The builder gets the full string, password included, so its password field starts filled.
    const std::string start = WithPasswordParts(FromQString(connectionString_->text()), hiddenPassword_);
    const std::optional<std::string> built = TDataLinkBuilder::Build(this, start);
    // A cancelled builder leaves both the edit and the kept password as they were.
    if (!built) return;
    connectionString_->setText(ToQString(WithoutPassword(*built)));
    // The built string is split again, so its password joins the hidden parts and not the edit.
    hiddenPassword_ = PasswordParts(*built);
  });
}

void TConnEditForm::Help() {
  platform::qt::ShowInformation(
      this,
      QStringLiteral("连接字符串由若干“名称=值”组成，以“;”分隔。\n"
                     "Provider=SQLite（默认）、PostgreSQL 或 ODBC 指定数据库类型。\n"
                     "SQLite：Data Source=数据库文件。\n"
                     "PostgreSQL：Host、Port、Database、User ID、Password。\n"
                     "ODBC：其余各项交给 ODBC 驱动程序管理器，例如 Driver={SQLite3};Database=...\n"
                     "%1 中的数据链接文件（*.udl）各保存一个连接字符串。")
          .arg(DataLinkFolderPath()),
      QStringLiteral("帮助"));
}

void TConnEditForm::Accept() {
  platform::qt::GuardCommand(this, [this] {
    // If Result throws, accept is not reached and the editor stays open.
    result_ = Result();
    accept();
  });
}

std::optional<std::string> TConnEditForm::Edit(QWidget* parent, const QString& caption, const std::string& current) {
  // A local form that is not deleted on close, so result_ can still be read after exec returns.
  TConnEditForm form(parent, caption);
  form.Load(current);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  // An unchanged result keeps the very string handed over, password included.
  if (!IsChangedConnectionString(current, form.result_)) return current;
  // The edited string, which may differ from `current` in its visible parts or in its password.
  return form.result_;
}

}  // namespace recipients
