/*
 * Joins a row's name and address with "<|>", reserving the exact length first.
 */
#include "recipients/RecipientItem.h"

namespace recipients {

std::string AddressLine(const TRecipientItem& item) {
  std::string line;
  line.reserve(item.name.size() + 3 + item.address.size());
  line += item.name;
  line += "<|>";
  line += item.address;
  return line;
}

}  // namespace recipients
