#pragma once
#include "platform/Transport.h"

namespace platform {

enum class SocketWait { kReady, kTimedOut, kWoken };

// Waits until `fd` has one of `events` (poll's), the deadline passes, or
// `wakeFd` becomes readable (the transport was interrupted), going on after
// a signal. An error or hang-up on `fd` counts as ready: the next call on
// it tells what happened.
SocketWait WaitForSocket(int fd, short events, int wakeFd, Transport::Deadline deadline);

}  // namespace platform
