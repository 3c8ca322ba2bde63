#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "mail/EmailAddress.h"

namespace mail {

enum class TTransfer { bit7, bit8, iso2022jp };

// Charset name and encoding letter of every encoded word, and whether
// values go through the Shift_JIS to ISO-2022-JP conversion first.
struct THeaderEncodingChoice {
  TTransfer transfer;
  char letter;  // 'B', 'Q' or '8' (no encoding)
  std::string charset;
};

using TInitializeIsoEvent = std::function<void(TTransfer& VTransferHeader, char& VHeaderEncoding, std::string& VCharSet)>;

// Chosen from platform::System::Language(); the callback, when set, has
// the last word.
THeaderEncodingChoice SelectHeaderEncoding(const TInitializeIsoEvent& onInitializeIso);

// Rewrites the words of a value that hold control, 8-bit or special bytes
// as RFC 2047 encoded words.
std::string EncodeHeaderValue(std::string_view value, std::string_view specials, char letter, TTransfer transfer,
                              std::string_view charset);

// Whether the value holds an encoded word that a reader would decode, or a
// NUL byte.
bool ContainsEncodedWord(std::string_view value);

// The bytes that cannot stand unquoted in a display name.
extern const std::string_view AddressSpecials;

// "name <address>" with the name quoted or encoded, or the bare address
// when there is no name. With useAddressForName an empty Name is first set
// to the Address, and the item keeps it.
std::string FormatAddressForHeader(TEMailAddressItem& item, char letter, TTransfer transfer, std::string_view charset,
                                   bool useAddressForName);
std::string FormatAddressListForHeader(TEMailAddressList& list, char letter, TTransfer transfer,
                                       std::string_view charset, bool useAddressForName);

}  // namespace mail
