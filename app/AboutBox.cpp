#include "app/AboutBox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/LinkLabel.h"
#include "app/PublisherLinks.h"
#include "app/UiFonts.h"
#include "app/campaign/PanelIcons.h"
#include "platform/BuildInfo.h"
#include "platform/qt/ShellOpen.h"

namespace app {

namespace {

QLabel* PlaceLabel(const QString& text, QWidget* parent, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

}  // namespace

TFrmAbout::TFrmAbout(QWidget* parent) : QDialog(parent), shellOpen_(platform::qt::OpenInShell) {
  setObjectName(QStringLiteral("FrmAbout"));
  setWindowTitle(QStringLiteral("关于"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFont(SongTiFont(12));
  setFixedSize(270, 181);

  QWidget* frame = BuildFrame();
  frame->setGeometry(8, 8, 254, 129);
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setGeometry(97, 146, 75, 25);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QWidget* TFrmAbout::BuildFrame() {
  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("Panel1"));
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Sunken);

  auto* icon = new QLabel(frame);
  icon->setObjectName(QStringLiteral("Image1"));
  icon->setPixmap(campaign::EnvelopePixmap(41));
  icon->setGeometry(12, 12, 41, 41);

  PlaceLabel(QStringLiteral("版本号:"), frame, 62, 20);
  PlaceLabel(QStringLiteral("V " BULKMAIL_VERSION), frame, 114, 20);
  PlaceLabel(QStringLiteral("邮   箱:"), frame, 62, 54);
  PlaceLabel(QStringLiteral("网   站:"), frame, 62, 88);

  mail_ = new LinkLabel(QString::fromUtf8(links::kContactAddress), frame);
  mail_->setObjectName(QStringLiteral("RzMail"));
  link_ = new LinkLabel(QString::fromUtf8(links::kWebAddressShown), frame);
  link_->setObjectName(QStringLiteral("RzLink"));
  for (LinkLabel* label : {mail_, link_}) {
    label->setFont(SmallSansFont(11));
    label->adjustSize();
  }
  mail_->move(114, 55);
  link_->move(114, 89);
  connect(mail_, &LinkLabel::Clicked, this, &TFrmAbout::RzMailClick);
  connect(link_, &LinkLabel::Clicked, this, &TFrmAbout::RzLinkClick);
  return frame;
}

void TFrmAbout::Open(LinkLabel* link, const char* target) {
  if (shellOpen_ && shellOpen_(QString::fromUtf8(target))) link->SetVisited(true);
}

void TFrmAbout::RzLinkClick() { Open(link_, links::kWebAddress); }

void TFrmAbout::RzMailClick() { Open(mail_, links::kContactMailLink); }

void TFrmAbout::showEvent(QShowEvent* event) {
  // Centred on the desktop, not over the window that opened it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect box = frameGeometry();
    box.moveCenter(screen->availableGeometry().center());
    move(box.topLeft());
  }
  QDialog::showEvent(event);
}

}  // namespace app
