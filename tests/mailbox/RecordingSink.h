#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mailbox/FindingSink.h"

namespace mailbox::test {

// The suppression list as the tests need it: who was sent to, which
// tokens stand for whom, and what the sink was told.
class RecordingSink : public FindingSink {
 public:
  std::set<std::string> sentTo;
  std::map<std::string, std::string> tokens;
  std::vector<std::string> suppressed;  // "address kind"
  std::vector<std::string> pending;     // addresses
  std::map<std::string, std::set<std::string>> softSources;

  bool WasSentTo(const std::string& address) override { return sentTo.count(address) > 0; }
  void Suppress(const std::string& address, SuppressKind kind, const std::string&) override {
    suppressed.push_back(address + " " + std::string(SuppressKindName(kind)));
  }
  int CountSoftBounce(const std::string& address, const std::string& source) override {
    softSources[address].insert(source);
    return static_cast<int>(softSources[address].size());
  }
  void AddPending(const std::string& address, const std::string&, const std::string&) override {
    pending.push_back(address);
  }
  std::optional<std::string> AddressOfToken(std::string_view token) override {
    const auto found = tokens.find(std::string(token));
    if (found == tokens.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace mailbox::test
