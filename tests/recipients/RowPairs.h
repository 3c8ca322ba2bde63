#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "recipients/RecipientList.h"

namespace recipients::testing {

// A row's name and address, for comparing a list with what a test expects.
struct Pair {
  std::string name;
  std::string address;
  bool operator==(const Pair&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pair& p) {
  return out << "{" << p.name << " | " << p.address << "}";
}

inline std::vector<Pair> Pairs(const TRecipientList& list) {
  std::vector<Pair> pairs;
  for (const TRecipientItem& row : list.Rows()) pairs.push_back({row.name, row.address});
  return pairs;
}

}  // namespace recipients::testing
