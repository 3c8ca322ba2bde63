#pragma once
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "campaign/SuppressionList.h"
#include "mailbox/FindingList.h"

namespace campaign {

// What the mailbox check finds, kept in the list of addresses that get no
// more mail, and as lines for the user to read. The list is opened on the
// thread that first hands a finding over (the check's own), and must be
// closed there (Close) before the sink goes.
class SuppressionSink : public mailbox::FindingList {
 public:
  SuppressionSink(QString path, int softBounceLimit);
  ~SuppressionSink() override;

  bool WasSentTo(const std::string& address) override;
  void Suppress(const std::string& address, mailbox::SuppressKind kind, const std::string& source) override;
  int CountSoftBounce(const std::string& address, const std::string& source) override;
  void AddPending(const std::string& address, const std::string& detail, const std::string& source) override;
  std::optional<std::string> AddressOfToken(std::string_view token) override;

  void Close();

 private:
  SuppressionList& List();

  QString path_;
  int softBounceLimit_;
  std::unique_ptr<SuppressionList> list_;
};

}  // namespace campaign
