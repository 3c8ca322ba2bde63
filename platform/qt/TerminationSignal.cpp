/*
 * Turns SIGTERM, SIGINT and SIGHUP into a close of the window. The handler writes a byte to one
 * end of a socket pair, and a QSocketNotifier on the other end wakes the event loop, which drains
 * the bytes and closes the window.
 */
#include "platform/qt/TerminationSignal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>

namespace platform::qt {

namespace {

int wakePipe[2] = {-1, -1};

// Only async-signal-safe calls here.
void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[0], &byte, 1);
}

}  // namespace

void CloseOnTerminationSignals(QWidget* window) {
  // The pair is made once; a later call reuses it and adds another notifier for its window.
  if (wakePipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakePipe) != 0) return;
  auto* notifier = new QSocketNotifier(wakePipe[1], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [target = QPointer<QWidget>(window)] {
    char bytes[16];
    [[maybe_unused]] const ssize_t ignored = ::read(wakePipe[1], bytes, sizeof bytes);
    if (target) target->close();
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace platform::qt
