#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace smtp {

enum class TSMTPAuthenticationType { atNone, atDefault, atSASL };

// A SASL mechanism: its name after "AUTH " and its answers to the server's
// challenges (decoded bytes in, bytes to encode out).
class TSASL {
 public:
  virtual ~TSASL() = default;
  virtual std::string ServiceName() const = 0;
  virtual std::string StartAuthenticate(const std::string& challenge) = 0;
  virtual std::string ContinueAuthenticate(const std::string& challenge) = 0;
};

// An entry names a mechanism without owning it; once the mechanism is
// destroyed, the entry leaves the list.
class TSASLListEntry {
 public:
  explicit TSASLListEntry(std::weak_ptr<TSASL> sasl) : sasl_(std::move(sasl)) {}
  std::shared_ptr<TSASL> SASL() const { return sasl_.lock(); }
  bool Expired() const { return sasl_.expired(); }

 private:
  std::weak_ptr<TSASL> sasl_;
};

class TSASLEntries {
 public:
  TSASLListEntry& Add(const std::shared_ptr<TSASL>& sasl);
  int Count() const;
  const TSASLListEntry& Item(int i) const;
  void Delete(int i);
  void Clear() { entries_.clear(); }

 private:
  void RemoveDestroyed() const;
  mutable std::vector<TSASLListEntry> entries_;
};

// The mechanism names that capability lines offer after the keyword
// ("AUTH LOGIN PLAIN", "AUTH=LOGIN"): upper case, each once, in the order
// first met.
std::vector<std::string> AuthMechanisms(const std::vector<std::string>& lines, std::string_view keyword);

}  // namespace smtp
