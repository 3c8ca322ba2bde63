#include "platform/SocketWait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace platform {

namespace {

// Milliseconds left, rounded up so that a wait does not spin just before
// its deadline; -1 (no limit) without one.
int RemainingMs(Transport::Deadline deadline) {
  if (deadline == Transport::kNoDeadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Transport::Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
}

}  // namespace

SocketWait WaitForSocket(int fd, short events, int wakeFd, Transport::Deadline deadline) {
  for (;;) {
    pollfd p[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    const int rc = poll(p, 2, RemainingMs(deadline));
    if (rc < 0 && errno == EINTR) continue;
    if (rc > 0 && (p[1].revents & POLLIN) != 0) return SocketWait::kWoken;
    if (rc > 0) return SocketWait::kReady;
    if (rc == 0 && Transport::Clock::now() < deadline) continue;  // woke a little early
    return rc == 0 ? SocketWait::kTimedOut : SocketWait::kReady;
  }
}

}  // namespace platform
