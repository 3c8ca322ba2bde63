/*
 * Returns gethostname's name, or empty on failure; the zeroed spare byte keeps it terminated.
 */
#include "platform/HostName.h"

#include <limits.h>
#include <unistd.h>

namespace platform {

std::string LocalHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace platform
