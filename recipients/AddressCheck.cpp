#include "recipients/AddressCheck.h"

#include "mail/EmailAddress.h"
#include "platform/AsciiText.h"
#include "recipients/AddressFiles.h"

namespace recipients {

namespace {

// Texts without any of these are an address alone, and need no parser.
constexpr std::string_view kParserCharacters = "<>()\" \t,;:\\";

struct ByteSet {
  bool holds[256] = {};
  constexpr explicit ByteSet(std::string_view bytes) {
    for (char c : bytes) holds[static_cast<unsigned char>(c)] = true;
  }
};
constexpr ByteSet kParserSet(kParserCharacters);

// One pass over the text: a million imported lines ask this.
bool NeedsParser(std::string_view text) {
  for (char c : text) {
    if (kParserSet.holds[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

void ToLowerAscii(std::string& text) {
  for (char& c : text) c = platform::ascii::Lower(c);
}

constexpr ByteSet kAtomSymbols("!#$%&'*+-/=?_`{}|~^");

bool IsAtomCharacter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || kAtomSymbols.holds[c];
}

bool IsLabelCharacter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Parts separated by dots: none empty, each made only of allowed bytes.
template <class Allowed>
bool DottedParts(std::string_view text, Allowed allowed) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  char previous = 0;
  for (char c : text) {
    if (c == '.' && previous == '.') return false;
    if (c != '.' && !allowed(static_cast<unsigned char>(c))) return false;
    previous = c;
  }
  return true;
}

bool ValidLabels(std::string_view domain) {
  size_t start = 0;
  while (start <= domain.size()) {
    size_t end = domain.find('.', start);
    if (end == std::string_view::npos) end = domain.size();
    const std::string_view label = domain.substr(start, end - start);
    if (label.front() == '-' || label.back() == '-') return false;
    start = end + 1;
  }
  return true;
}

bool IsPlainAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c <= 32 || c >= 127) return false;
  }
  return true;
}

// The address proper of a text, or the reason it has none.
bool AddressProper(std::string_view text, std::string& address, const char*& problem) {
  const std::string_view trimmed = platform::ascii::Trim(text);
  if (!NeedsParser(trimmed)) {
    address.assign(trimmed);
    return true;
  }
  mail::TEMailAddressList list;
  try {
    list.SetAddressListText(trimmed);
  } catch (const mail::EEmailParseError&) {
    problem = "无法识别为邮件地址";
    return false;
  }
  if (list.Count() != 1) {
    problem = list.Count() == 0 ? "没有邮件地址" : "一行只能有一个邮件地址";
    return false;
  }
  address = list.Item(0).Address();
  return true;
}

// Almost every imported text is a bare, well-formed address: checked here in
// one pass, with its key. False sends the text the long way, which also
// finds the reason.
bool WellFormedBareAddress(std::string_view text, std::string& key) {
  key.resize(text.size());
  size_t at = std::string_view::npos;
  bool domainDot = false;
  char previous = 0;  // 0 before the first byte
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    const bool inDomain = at != std::string_view::npos;
    if (c == '@') {
      if (inDomain || previous == 0 || previous == '.') return false;
      at = i;
    } else if (c == '.') {
      if (previous == 0 || previous == '.' || previous == '@' || (inDomain && previous == '-')) return false;
      domainDot = domainDot || inDomain;
    } else if (!inDomain) {
      if (!IsAtomCharacter(u)) return false;
    } else if (!IsLabelCharacter(u) || (c == '-' && (previous == '.' || previous == '@'))) {
      return false;
    }
    key[i] = platform::ascii::Lower(c);
    previous = c;
  }
  return domainDot && previous != '.' && previous != '-' && previous != '@';
}

}  // namespace

const char* AddressProblemReason(std::string_view text, std::string* key) {
  const std::string_view trimmed = platform::ascii::Trim(text);
  if (trimmed.empty()) return "邮件地址为空";
  std::string local;
  std::string& address = key != nullptr ? *key : local;
  if (WellFormedBareAddress(trimmed, address)) return nullptr;
  if (text.find('@') == std::string_view::npos) return "邮件地址中没有“@”";
  const char* problem = nullptr;
  if (!AddressProper(text, address, problem)) return problem;
  if (!IsPlainAscii(address)) return "邮件地址只能由英文字母、数字和符号组成";
  const size_t at = address.rfind('@');
  if (at == std::string::npos) return "邮件地址中没有“@”";
  const std::string_view user = std::string_view(address).substr(0, at);
  const std::string_view domain = std::string_view(address).substr(at + 1);
  if (user.empty()) return "“@”前缺少用户名";
  if (!DottedParts(user, IsAtomCharacter)) return "“@”前的用户名不合规则";
  if (domain.find('.') == std::string_view::npos) return "域名中没有“.”";
  if (!DottedParts(domain, IsLabelCharacter) || !ValidLabels(domain)) return "域名不合规则";
  ToLowerAscii(address);
  return nullptr;
}

std::string AddressProblem(std::string_view text) {
  const char* reason = AddressProblemReason(text);
  return reason == nullptr ? std::string() : std::string(reason);
}

std::string AddressKey(std::string_view text) {
  std::string address;
  const char* problem = nullptr;
  if (!AddressProper(text, address, problem)) address.assign(platform::ascii::Trim(text));
  ToLowerAscii(address);
  return address;
}

}  // namespace recipients
