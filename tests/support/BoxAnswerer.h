#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace support {

// Answers every message box that becomes modal while it lives, the way a
// user would, from inside the box's own event loop; and remembers what each
// box showed. A box without the wanted button gets OK, or is closed, so a
// test that guessed the buttons wrong fails on what it saw instead of
// hanging.
class BoxAnswerer {
 public:
  struct Seen {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
  };

  explicit BoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Poll(); });
    timer_.start(5);
  }

  // The answer to the boxes that come from now on.
  void SetAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }

  const QList<Seen>& Boxes() const { return boxes_; }
  QStringList Texts() const {
    QStringList texts;
    for (const Seen& box : boxes_) texts << box.text;
    return texts;
  }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box == answered_) return;
    answered_ = box;
    QAbstractButton* defaultButton = box->defaultButton();
    boxes_.append(Seen{box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                       defaultButton != nullptr ? box->standardButton(defaultButton) : QMessageBox::NoButton});
    QAbstractButton* button = box->button(answer_);
    if (button == nullptr) button = box->button(QMessageBox::Ok);
    if (button != nullptr) {
      button->click();
    } else {
      box->reject();
    }
  }

  QMessageBox::StandardButton answer_;
  QTimer timer_;
  QList<Seen> boxes_;
  QPointer<QMessageBox> answered_;
};

}  // namespace support
