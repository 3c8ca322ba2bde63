#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "mailbox/FindingSink.h"

namespace mailbox {

// A sink that keeps the findings as lines for the user to read, for a
// face that has no suppression list at hand: nothing is suppressed, so it
// treats every address as one this program sent to and lets the user judge.
// Safe to fill from the check's thread while another reads it.
class FindingList : public FindingSink {
 public:
  struct Line {
    std::string kind;     // "硬退信", "退订", "软退信", "多次软退信", "待确认"
    std::string address;
    std::string detail;
    std::string source;
  };

  bool WasSentTo(const std::string&) override { return true; }
  void Suppress(const std::string& address, SuppressKind kind, const std::string& source) override;
  int CountSoftBounce(const std::string& address, const std::string& source) override;
  void AddPending(const std::string& address, const std::string& detail, const std::string& source) override;
  std::optional<std::string> AddressOfToken(std::string_view token) override;

  std::vector<Line> Lines() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace mailbox
