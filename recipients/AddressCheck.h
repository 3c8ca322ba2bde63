#pragma once
#include <string>
#include <string_view>

namespace recipients {

// Why an address text cannot be sent to, in Chinese; empty when it can.
// The text is what a row holds (code page bytes): one address, bare or with
// a display name ("张三 <zs@example.com>"). It must read as exactly one
// address through the mail room's parser, its address proper in plain ASCII,
// a user part of atoms separated by single dots, and a domain with a dot and
// no empty labels.
std::string AddressProblem(std::string_view text);

inline bool IsSendableAddress(std::string_view text) { return AddressProblem(text).empty(); }

// The address proper in lower case: two rows with the same key are the same
// recipient. Only meaningful for a sendable text.
std::string AddressKey(std::string_view text);

}  // namespace recipients
