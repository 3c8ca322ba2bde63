/*
 * A fixed-size dialog asks for one name and one e-mail address. SetTexts fills both edits and
 * remembers the bytes they came from, so OK can hand those bytes back unchanged for a field the
 * user left alone. OK checks the address with RefusalOf and keeps the dialog open on a refusal.
 * Only an accepted address leads to the name and address being stored in PubName() and PubEmail().
 * Cancel rejects without storing anything.
 */
#include "app/recipients/AddEmailDialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "platform/qt/Dialogs.h"
#include "platform/qt/TextBoundary.h"
#include "recipients/AddressCheck.h"
#include "recipients/PubUnit.h"

namespace recipients {

namespace {

// The client area is fixed at this size, and every child is placed by hand inside it, so moving
// one control means checking the others.
constexpr int kClientWidth = 319;
constexpr int kClientHeight = 127;
constexpr int kEditWidth = 254;

// Puts the label at x 14 and the edit at x 52, so the edit's right edge is 52 + 254 = 306. The
// label sits 3 pixels lower to line up with the 22-pixel-high edit.
QLineEdit* AddEdit(QWidget* parent, const char* objectName, const QString& caption, int top) {
  auto* label = new QLabel(caption, parent);
  label->setGeometry(14, top + 3, 40, 17);
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(objectName));
  edit->setGeometry(52, top, kEditWidth, 22);
  edit->setAccessibleName(caption);
  label->setBuddy(edit);
  return edit;
}

// Every button sits on the row at y 90 and is 75 by 25 pixels. Cancel at 231 ends at 306, level
// with the edits.
QPushButton* AddButton(QWidget* parent, const char* objectName, const QString& caption, int left) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(objectName));
  button->setGeometry(left, 90, 75, 25);
  return button;
}

// Bytes typed into an edit; a text the user left as it was shown keeps the
// bytes it was shown from, even ones the code page could not show.
std::string EditBytes(const QLineEdit* edit, const std::string& shownBytes) {
  // Converting the shown bytes again reproduces what the edit was filled with, characters the code
  // page could not show included, so an untouched field compares equal.
  if (edit->text() == platform::qt::ToQString(shownBytes)) return shownBytes;
  return platform::qt::FromQString(edit->text());
}

}  // namespace

TfrmAddEmail::TfrmAddEmail(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAddEmail"));
  setWindowTitle(QStringLiteral("添加邮件地址"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  setSizeGripEnabled(false);

  edit1_ = AddEdit(this, "Edit1", QStringLiteral("姓名"), 14);
  edit2_ = AddEdit(this, "Edit2", QStringLiteral("Email"), 46);

  auto* line = new QFrame(this);
  line->setObjectName(QStringLiteral("Bevel1"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  // This leaves 8 pixels on each side: 319 - 16 = 303 wide.
  line->setGeometry(8, 78, kClientWidth - 16, 2);

  QPushButton* ok = AddButton(this, "RzBitBtn1", QStringLiteral("确定"), 146);
  QPushButton* cancel = AddButton(this, "RzBitBtn2", QStringLiteral("取消"), 231);
  ok->setDefault(true);
  // Enter always runs the OK check, even while Cancel has focus.
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &TfrmAddEmail::RzBitBtn1Click);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the dialog on the primary screen's available area. With no screen, the window keeps
    // its default position.
    move(screen->availableGeometry().center() - rect().center());
  }
}

void TfrmAddEmail::SetTexts(const std::string& name, const std::string& address) {
  shownName_ = name;
  shownAddress_ = address;
  edit1_->setText(platform::qt::ToQString(name));
  edit2_->setText(platform::qt::ToQString(address));
}

std::string TfrmAddEmail::RefusalOf(const std::string& address) { return AddressProblem(address); }

void TfrmAddEmail::RzBitBtn1Click() {
  // A character the code page cannot hold is shown as an error, not dropped.
  platform::qt::GuardCommand(this, [this] {
    // The address is converted and checked before the name is read.
    std::string address = EditBytes(edit2_, shownAddress_);
    if (const std::string refusal = RefusalOf(address); !refusal.empty()) {
      platform::qt::ShowInformation(this, QStringLiteral("邮件地址无效：%1。").arg(QString::fromUtf8(refusal)),
                                    windowTitle());
      edit2_->setFocus();
      return;
    }
    std::string name = EditBytes(edit1_, shownName_);
    // This is reached only after both texts converted and the address passed, so any failure
    // leaves PubName() and PubEmail() as they were.
    PubName() = std::move(name);
    PubEmail() = std::move(address);
    accept();
  });
}

}  // namespace recipients
