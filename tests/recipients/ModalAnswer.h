#pragma once
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include <gtest/gtest.h>

namespace recipients::testing {

// Answers the next modal window of type W the way a user would, from inside
// its event loop. Gives up (and fails the test) when none appears.
template <class W>
void AnswerNextModal(std::function<void(W*)> answer, int timeoutMs = 5000) {
  auto* timer = new QTimer(qApp);
  auto waited = std::make_shared<int>(0);
  constexpr int kStepMs = 5;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, answer = std::move(answer), timeoutMs] {
    if (W* modal = qobject_cast<W*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      answer(modal);
      return;
    }
    *waited += kStepMs;
    if (*waited >= timeoutMs) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal window of the expected kind appeared";
    }
  });
  timer->start(kStepMs);
}

// For as long as it lives, any modal window that appears is a fault: it is
// recorded and closed so that the test does not hang.
class NoModalExpected {
 public:
  NoModalExpected() {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "unexpected modal window: " << modal->windowTitle().toStdString();
        modal->close();
      }
    });
    timer_.start(5);
  }

 private:
  QTimer timer_;
};

}  // namespace recipients::testing
