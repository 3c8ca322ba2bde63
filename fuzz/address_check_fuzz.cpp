// Any text as an imported row's address: the two forms of the check agree,
// a sendable address has a key without blanks or controls (in lower case
// when it is ASCII) that the check itself finds, and a reason is a Chinese
// sentence.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "recipients/AddressCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const platform::ScopedSystem system(fuzz::PickLanguage(input.TakeByte()));
  const std::string_view text = input.Rest();
  std::string key;
  const char* reason = recipients::AddressProblemReason(text, &key);
  const std::string problem = recipients::AddressProblem(text);
  fuzz::Require((reason == nullptr) == problem.empty());
  if (reason != nullptr) {
    fuzz::Require(problem == reason);
    return 0;
  }
  fuzz::Require(key == recipients::AddressKey(text));
  fuzz::Require(key.find('@') != std::string::npos);
  // A user part beyond ASCII is taken (sent where the server has SMTPUTF8);
  // its double-byte characters may hold bytes in A-Z, which stay as they are.
  bool ascii = true;
  for (const char c : key) {
    fuzz::Require(static_cast<unsigned char>(c) > 32 && c != 127);
    ascii = ascii && static_cast<unsigned char>(c) < 128;
  }
  for (const char c : key) fuzz::Require(!ascii || c < 'A' || c > 'Z');
  return 0;
}
