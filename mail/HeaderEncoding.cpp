#include "mail/HeaderEncoding.h"

namespace mail {

const std::string_view AddressSpecials = "\"(),.:;<>@[]\\";

THeaderEncodingChoice SelectHeaderEncoding(const TInitializeIsoEvent&) { return {TTransfer::bit8, 'B', "GB2312"}; }
std::string EncodeHeaderValue(std::string_view value, std::string_view, char, TTransfer, std::string_view) {
  return std::string(value);
}
bool ContainsEncodedWord(std::string_view) { return false; }
std::string FormatAddressForHeader(TEMailAddressItem& item, char, TTransfer, std::string_view, bool) {
  return item.Address();
}
std::string FormatAddressListForHeader(TEMailAddressList&, char, TTransfer, std::string_view, bool) { return {}; }

}  // namespace mail
