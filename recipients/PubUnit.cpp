/*
 * Keeps two process-wide strings, each built on first call and shared.
 */
#include "recipients/PubUnit.h"

namespace recipients {

std::string& PubName() {
  static std::string name;
  return name;
}

std::string& PubEmail() {
  static std::string email;
  return email;
}

}  // namespace recipients
