#pragma once
#include <QObject>
#include <QTimer>
#include <functional>
#include <utility>

namespace app {

// Saves a moment after a change rather than at every one: a burst of
// changes (a word typed, a thousand rows ticked) costs one write, and a
// program that ends without closing its window loses at most the last
// moment's changes. The first change of a burst starts the delay, so a
// stream of changes is still saved once a delay.
class DelayedSave {
 public:
  DelayedSave(int delayMs, std::function<void()> save, QObject* owner)
      : timer_(new QTimer(owner)), save_(std::move(save)) {
    timer_->setSingleShot(true);
    timer_->setInterval(delayMs);
    QObject::connect(timer_, &QTimer::timeout, owner, [this] { save_(); });
  }
  DelayedSave(const DelayedSave&) = delete;
  DelayedSave& operator=(const DelayedSave&) = delete;

  void Changed() {
    if (!timer_->isActive()) timer_->start();
  }
  // Whether a change waits for its save.
  bool Pending() const { return timer_->isActive(); }
  // The waiting change is saved by the caller now: the delay ends.
  void Cancel() { timer_->stop(); }

 private:
  QTimer* timer_;
  std::function<void()> save_;
};

}  // namespace app
