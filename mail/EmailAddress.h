#pragma once
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "mail/MailException.h"

namespace mail {

// A text that cannot be read as an address: an "@" after an address in
// angle brackets has already been closed.
class EEmailParseError : public EMailException {
 public:
  EEmailParseError() : EMailException("@ Outside address") {}
};

// One mail address: the address proper and a display name, both stored as
// given. Text is the one-line form a person would type.
class TEMailAddressItem {
 public:
  TEMailAddressItem() = default;
  TEMailAddressItem(std::string address, std::string name);

  const std::string& Address() const { return FAddress; }
  void SetAddress(std::string address) { FAddress = std::move(address); }
  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }

  // The parts of Address before and after its last "@"; both empty
  // without an "@".
  std::string User() const;
  std::string Domain() const;

  std::string Text() const;
  // Parses one address; on EEmailParseError the fields keep what was read
  // before the fault.
  void SetText(std::string_view text);

  void Assign(const TEMailAddressItem& other);

 private:
  std::string FAddress;
  std::string FName;
};

// Ordered addresses, in the order they were added.
class TEMailAddressList {
 public:
  TEMailAddressItem& Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TEMailAddressItem& Item(int i);
  const TEMailAddressItem& Item(int i) const;
  void Clear() { FItems.clear(); }
  void Delete(int i);

  std::string AddressListText() const;
  // Replaces the list; on EEmailParseError the items added before the
  // fault (the failing one included) stay.
  void SetAddressListText(std::string_view text);

  void Assign(const TEMailAddressList& other);

 private:
  std::vector<TEMailAddressItem> FItems;
};

}  // namespace mail
