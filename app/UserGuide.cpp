/*
 * Shows the HTML user guide, read from the program's resources, in a modeless dialog.
 * ShowUserGuide reuses the dialog already parented to the owner's window, so repeated requests
 * bring one window forward.
 */
#include "app/UserGuide.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontMetrics>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/PublisherLinks.h"

namespace app {

QString UserGuideHtml() {
  QFile page(QStringLiteral(":/help/usage.html"));
  // A resource that cannot be opened gives an empty page rather than an error.
  if (!page.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(page.readAll());
}

UserGuideDialog::UserGuideDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("UserGuideDialog"));
  setWindowTitle(QStringLiteral("%1 使用说明").arg(QString::fromUtf8(links::kProgramName)));
  setModal(false);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("UserGuideText"));
  browser_->setAccessibleName(QStringLiteral("使用说明"));
  // The page's own anchors move within it; nothing leaves the program.
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(false);
  browser_->setHtml(UserGuideHtml());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
  // Close only hides the dialog, so it survives for ShowUserGuide to find again.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_, 1);
  layout->addWidget(buttons);
  const QFontMetrics metrics(browser_->font());
  // About 70 'M' widths by 36 lines of the browser's font.
  resize(metrics.horizontalAdvance(QLatin1Char('M')) * 70, metrics.height() * 36);
}

UserGuideDialog* ShowUserGuide(QWidget* owner) {
  // With no owner the dialog has no parent, so none can be found and each call makes a new one.
  QWidget* window = owner != nullptr ? owner->window() : nullptr;
  auto* guide = window != nullptr ? window->findChild<UserGuideDialog*>() : nullptr;
  if (guide == nullptr) guide = new UserGuideDialog(window);
  guide->show();
  guide->raise();
  guide->activateWindow();
  return guide;
}

}  // namespace app
