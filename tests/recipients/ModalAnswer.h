#pragma once
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/NextModal.h"

namespace recipients::testing {

// Answers the next modal window of type W the way a user would, from inside
// its event loop. Gives up (and fails the test) when none appears.
template <class W>
void AnswerNextModal(std::function<void(W*)> answer, int timeoutMs = 5000) {
  ::support::AnswerNextModal(
      W::staticMetaObject, [answer = std::move(answer)](QWidget* modal) { answer(qobject_cast<W*>(modal)); },
      [] { ADD_FAILURE() << "no modal window of the expected kind appeared"; }, timeoutMs);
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
