#pragma once
#include <span>
#include <string_view>

#include "campaign/ConnectionSettings.h"

namespace app {

// A mail provider's SMTP server as its help pages give it.
struct ProviderPreset {
  const char* name;  // as the drop-down shows it (UTF-8)
  const char* host;
  int port;
  campaign::Security security;
};

// The providers of the drop-down, in its order.
std::span<const ProviderPreset> ProviderPresets();

// The preset whose server this is (letters in any case), or null.
const ProviderPreset* FindProviderByHost(std::string_view host);

}  // namespace app
