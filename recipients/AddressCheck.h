#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace recipients {

// Why an address cannot be a row's address, in Chinese; empty when it can.
// The text is what a row holds (code page bytes): one address proper, no
// display name, no angle brackets, blanks around it allowed. Its user part
// is atoms separated by single dots (beyond ASCII allowed: it goes out
// where the server offers SMTPUTF8), at most 64 bytes; its domain has a dot
// and no empty labels, in ASCII or as an international name that libidn2
// turns into ASCII; the whole, as sent, at most 254 bytes.
std::string AddressProblem(std::string_view text);
// The same as a literal, or nullptr when the address can be sent to; then
// `key` receives AddressKey(text), found on the way.
const char* AddressProblemReason(std::string_view text, std::string* key = nullptr);

inline bool IsSendableAddress(std::string_view text) { return AddressProblem(text).empty(); }

// The address as sent, in lower case: two rows with the same key are the
// same recipient (an international domain compares in its ASCII form).
// Only meaningful for a sendable text.
std::string AddressKey(std::string_view text);

// One address of a line or a cell as the user wrote it: the address proper
// (a view into the text) and the display name given with it, if any.
struct AddressEntry {
  std::string name;  // unquoted; empty when none was given
  std::string_view address;
};

// Reads a line or a cell (UTF-8) as the addresses it holds: bare ones,
// "Name <addr>" and "\"Name\" <addr>", separated by "," ";" "，" "；" or, for
// bare addresses, blanks (an Outlook or Foxmail paste). Returns nullptr and
// the entries in order, or the reason the text is not a list of addresses,
// in Chinese. An entry is not checked here: see AddressProblemReason.
const char* SplitAddressText(std::string_view utf8, std::vector<AddressEntry>& entries);
// Whether a trimmed text holds nothing SplitAddressText would split at or
// look into: then it is one entry, the text itself. Most texts are.
bool IsPlainAddressText(std::string_view trimmed);

}  // namespace recipients
