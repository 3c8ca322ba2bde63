/*
 * Keeps the application title in one shared static. Each dialog is a QMessageBox on the stack, run
 * modally with exec().
 */
#include "platform/qt/Dialogs.h"

#include <QMessageBox>

namespace platform::qt {

namespace {

// A function-local static is built on first use, so setting the title never depends on the order
// of static initialisation.
QString& TitleStorage() {
  static QString title;
  return title;
}

}  // namespace

void SetApplicationTitle(const QString& title) { TitleStorage() = title; }

QString ApplicationTitle() { return TitleStorage(); }

bool AskYesNo(QWidget* parent, const QString& text, bool yesIsDefault) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void ShowInformation(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Information, caption.isEmpty() ? ApplicationTitle() : caption, text, QMessageBox::Ok,
                  parent);
  box.exec();
}

QString DefaultErrorText(const QString& message) {
  // Compares UTF-16 codes, so "Failed" becomes "Failed.", text ending in ".", "!", ")" or a space
  // stays as it is, and "。" (U+3002) gets a full stop too.
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

void ShowDefaultErrorBox(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), DefaultErrorText(message), QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace platform::qt
