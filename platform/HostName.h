#pragma once
#include <string>

namespace platform {

// The local host name as the network layer reports it; empty when unknown.
std::string LocalHostName();

}  // namespace platform
