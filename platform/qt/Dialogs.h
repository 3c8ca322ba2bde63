#pragma once
#include <QString>
#include <new>
#include <exception>
#include <utility>

class QWidget;

namespace platform::qt {

// The application title: the caption of the default error box.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// A question with the caption "确认", Yes and No and the question icon.
// Returns true for Yes.
bool AskYesNo(QWidget* parent, const QString& text, bool yesIsDefault);

// The platform's information box: OK only. An empty caption takes the
// application title.
void ShowInformation(QWidget* parent, const QString& text, const QString& caption = QString());

// The application's default error box: the application title as caption,
// the error icon, OK, and the message with a full stop added when its last
// character sorts after ".".
void ShowDefaultErrorBox(QWidget* parent, const QString& message);
QString DefaultErrorText(const QString& message);

// Runs a command as an event handler does: an exception that escapes it is
// shown in the default error box and the command ends there.
template <class Command>
void GuardCommand(QWidget* parent, Command&& command) {
  try {
    std::forward<Command>(command)();
  } catch (const std::bad_alloc&) {
    ShowDefaultErrorBox(parent, QStringLiteral("内存不足，操作未能完成"));
  } catch (const std::exception& e) {
    ShowDefaultErrorBox(parent, QString::fromUtf8(e.what()));
  }
}

}  // namespace platform::qt
