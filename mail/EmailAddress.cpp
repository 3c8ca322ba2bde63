#include "mail/EmailAddress.h"

namespace mail {

TEMailAddressItem::TEMailAddressItem(std::string address, std::string name)
    : FAddress(std::move(address)), FName(std::move(name)) {}

std::string TEMailAddressItem::User() const { return {}; }
std::string TEMailAddressItem::Domain() const { return {}; }
std::string TEMailAddressItem::Text() const { return FAddress; }
void TEMailAddressItem::SetText(std::string_view text) {
  FName.clear();
  FAddress = std::string(text);
}
void TEMailAddressItem::Assign(const TEMailAddressItem& other) {
  FAddress = other.FAddress;
  FName = other.FName;
}

TEMailAddressItem& TEMailAddressList::Add() { return FItems.emplace_back(); }
TEMailAddressItem& TEMailAddressList::Item(int i) { return FItems.at(static_cast<std::size_t>(i)); }
const TEMailAddressItem& TEMailAddressList::Item(int i) const { return FItems.at(static_cast<std::size_t>(i)); }
void TEMailAddressList::Delete(int i) { FItems.erase(FItems.begin() + i); }
std::string TEMailAddressList::AddressListText() const { return {}; }
void TEMailAddressList::SetAddressListText(std::string_view text) {
  Clear();
  Add().SetText(text);
}
void TEMailAddressList::Assign(const TEMailAddressList& other) { FItems = other.FItems; }

}  // namespace mail
