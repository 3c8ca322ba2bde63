#include "app/AboutBox.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/LinkLabel.h"
#include "app/PublisherLinks.h"
#include "app/UiFonts.h"
#include "app/UserGuide.h"
#include "app/campaign/PanelIcons.h"

namespace app {

namespace {

// Gives each label an object name so it can be found by name, as every other widget here can.
QLabel* NewLabel(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

}  // namespace

TFrmAbout::TFrmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmAbout"));
  setWindowTitle(QStringLiteral("关于"));
  // Only a title and a close button, with no help or minimise buttons; on Windows there is also no
  // resize border.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFont(SongTiFont(12));

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("Image1"));
  // The pixmap is drawn at 41 pixels and the label is fixed to the same size, so the icon is never
  // scaled.
  icon->setPixmap(campaign::EnvelopePixmap(41));
  icon->setFixedSize(41, 41);

  auto* name = NewLabel("AboutName", QString::fromUtf8(links::kNameAndVersion), this);
  name->setFont(SongTiFont(16, true));
  auto* purpose = NewLabel("AboutPurpose", QStringLiteral("把同一封邮件逐一发送给列表中打勾的每个收件人。"), this);
  auto* licence = NewLabel("AboutLicence", QStringLiteral("%1。%2").arg(QString::fromUtf8(links::kCopyright),
                                                                        QString::fromUtf8(links::kLicence)),
                           this);
  link_ = new LinkLabel(QString::fromUtf8(links::kUserGuideLink), this);
  link_->setObjectName(QStringLiteral("RzLink"));
  link_->setToolTip(QStringLiteral("打开程序自带的使用说明（F1）"));
  connect(link_, &LinkLabel::Clicked, this, &TFrmAbout::RzLinkClick);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  for (QWidget* widget : std::initializer_list<QWidget*>{name, purpose, licence, link_}) {
    texts->addWidget(widget, 0, Qt::AlignLeft);
  }
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);

  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 24, 12);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  // The dialog takes the layout's size hint and cannot be resized, which matches the fixed-size
  // window hint.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFrmAbout::RzLinkClick() {
  // Closed first so the guide does not open under a modal box; the guide is given the About box's
  // parent, the window that opened it.
  accept();
  ShowUserGuide(parentWidget());
}

void TFrmAbout::showEvent(QShowEvent* event) {
  // Centred on the desktop, not over the window that opened it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect box = frameGeometry();
    // Example: a 1920×1040 free area has its centre at (960, 520), so the box's top-left lands
    // half the frame's width and height above and to the left of that point.
    box.moveCenter(screen->availableGeometry().center());
    move(box.topLeft());
  }
  QDialog::showEvent(event);
}

}  // namespace app
