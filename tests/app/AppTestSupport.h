#pragma once
// Helpers of the GUI tests: a registry of QtTest objects run by one main,
// modal windows answered from their own event loop, a file chooser that
// answers without a dialog, and file bytes.
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/System.h"
#include "app/recipients/FileChooser.h"
#include "tests/support/NextModal.h"

namespace apptest {

// QtTest objects, run in turn by the tests' main.
inline std::vector<std::function<QObject*()>>& Registry() {
  static std::vector<std::function<QObject*()>> tests;
  return tests;
}

template <class T>
struct RegisterTest {
  RegisterTest() { Registry().push_back([] { return new T; }); }
};

// Runs answer on the next modal window as soon as it appears. The returned
// flag says whether one appeared within the time limit; a test that
// expected one checks it once its command has returned.
inline std::shared_ptr<bool> AnswerNextModal(std::function<void(QWidget*)> answer, int timeoutMs = 5000) {
  auto answered = std::make_shared<bool>(false);
  support::AnswerNextModal(
      QWidget::staticMetaObject,
      [answered, answer = std::move(answer)](QWidget* modal) {
        *answered = true;
        answer(modal);
      },
      {}, timeoutMs);
  return answered;
}

// What a message box showed.
struct BoxSeen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  bool answered = false;
};

// Answers the next message box with the given button and records it.
inline std::shared_ptr<BoxSeen> AnswerNextBox(QMessageBox::StandardButton button) {
  auto seen = std::make_shared<BoxSeen>();
  AnswerNextModal([seen, button](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      modal->close();
      return;
    }
    seen->answered = true;
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->icon = box->icon();
    seen->defaultButton = box->standardButton(box->defaultButton());
    box->button(button)->click();
  });
  return seen;
}

// Counts (and closes) every modal window that appears while it lives.
class ModalWatch {
 public:
  ModalWatch() {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ++count_;
        titles_ << modal->windowTitle();
        modal->close();
      }
    });
    timer_.start(5);
  }
  int Count() const { return count_; }
  QStringList Titles() const { return titles_; }

 private:
  QTimer timer_;
  int count_ = 0;
  QStringList titles_;
};

// Chooses the file a test names, and remembers how it was asked.
class FakeChooser : public recipients::FileChooser {
 public:
  std::optional<QString> next;
  QString lastFilter;
  bool lastConfirmOverwrite = false;
  int opens = 0;
  int saves = 0;

  std::optional<QString> ChooseOpenFile(QWidget*, const QString& filter) override {
    ++opens;
    lastFilter = filter;
    return next;
  }
  std::optional<QString> ChooseSaveFile(QWidget*, const QString& filter, bool confirmOverwrite) override {
    ++saves;
    lastFilter = filter;
    lastConfirmOverwrite = confirmOverwrite;
    return next;
  }
};

inline std::string ReadBytes(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteBytes(const QString& path, const std::string& bytes) {
  std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << bytes;
}

// A UTF-8 literal in the code page of the test run (GBK).
inline std::string Ansi(const char* utf8) { return platform::System::AnsiCodePage().FromUtf8(utf8); }

}  // namespace apptest
