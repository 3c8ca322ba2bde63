#include "mail/AddressSpec.h"

#include <idn2.h>

#include <cstdlib>
#include <memory>

namespace mail {

bool IsAscii(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool AsciiDomain(std::string_view utf8Domain, std::string& ascii) {
  if (IsAscii(utf8Domain)) {
    ascii.assign(utf8Domain);
    return true;
  }
  const std::string input(utf8Domain);
  char* output = nullptr;
  // Nontransitional: "ß" and the joiners keep their meaning, as registries
  // of IDNA 2008 names have them; NFC first, since typed text may be
  // decomposed.
  const int rc = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  const std::unique_ptr<char, decltype(&idn2_free)> owned(output, &idn2_free);
  if (rc != IDN2_OK || output == nullptr) return false;
  ascii.assign(output);
  return true;
}

}  // namespace mail
