#pragma once
// Answering a modal window from the tests, shared by the gtest and the
// QtTest binaries: it knows neither framework, and each reports a window
// that never came its own way.
#include <QApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace support {

// Answers the next modal window that is a `kind` the way a user would: from
// a timer, inside the window's own event loop. A modal window of another
// kind is left alone and the wait goes on. When none has come within
// timeoutMs, noneCame runs (if given).
inline void AnswerNextModal(const QMetaObject& kind, std::function<void(QWidget*)> answer,
                            std::function<void()> noneCame, int timeoutMs) {
  constexpr int kStepMs = 5;
  auto* timer = new QTimer(qApp);
  auto waited = std::make_shared<int>(0);
  const QMetaObject* wanted = &kind;
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && wanted->cast(modal) != nullptr) {
      timer->stop();
      timer->deleteLater();
      answer(modal);
      return;
    }
    *waited += kStepMs;
    if (*waited >= timeoutMs) {
      timer->stop();
      timer->deleteLater();
      if (noneCame) noneCame();
    }
  });
  timer->start(kStepMs);
}

}  // namespace support
