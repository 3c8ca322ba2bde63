#include "recipients/AddressCheck.h"

#include "mail/AddressSpec.h"
#include "platform/AsciiText.h"
#include "platform/CodePage.h"
#include "platform/System.h"

namespace recipients {

namespace {

// RFC 5321's limits: the user part, and the whole path less its brackets.
constexpr size_t kMaxUser = 64;
constexpr size_t kMaxAddress = 254;

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view kFullWidthComma = "\xEF\xBC\x8C";
constexpr std::string_view kFullWidthSemicolon = "\xEF\xBC\x9B";

struct ByteSet {
  bool holds[256] = {};
  constexpr explicit ByteSet(std::string_view bytes) {
    for (char c : bytes) holds[static_cast<unsigned char>(c)] = true;
  }
};

constexpr ByteSet kAtomSymbols("!#$%&'*+-/=?_`{}|~^");
// A text without any of these is one bare address and needs no splitting;
// 0xEF leads the full-width comma and semicolon.
constexpr ByteSet kSplitBytes(std::string_view(",;<>\" \t\r\n\xEF\0", 11));

bool IsAtomCharacter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || kAtomSymbols.holds[c];
}

// A user part beyond ASCII goes out only under SMTPUTF8, where RFC 6531
// lets its atoms hold any character.
bool IsUserCharacter(unsigned char c) { return IsAtomCharacter(c) || c >= 0x80; }

bool IsLabelCharacter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

void ToLowerAscii(std::string& text) {
  for (char& c : text) c = platform::ascii::Lower(c);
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

// Almost every imported text is a bare, well-formed ASCII address: checked
// here in one pass, with its key. False sends the text the long way, which
// also finds the reason.
bool WellFormedBareAddress(std::string_view text, std::string& key) {
  if (text.size() > kMaxAddress) return false;
  key.resize(text.size());
  size_t at = std::string_view::npos;
  bool domainDot = false;
  char previous = 0;  // 0 before the first byte
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    const bool inDomain = at != std::string_view::npos;
    if (c == '@') {
      if (inDomain || previous == 0 || previous == '.' || i > kMaxUser) return false;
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

// The long way, over the trimmed text in UTF-8: the first rule it breaks.
const char* CheckAddress(std::string_view text, std::string& key) {
  if (text.find('\0') != std::string_view::npos) return "含有 NUL 字符";
  if (text.find_first_of("\r\n") != std::string_view::npos) return "邮件地址中含有换行符";
  if (text.find(kReplacementCharacter) != std::string_view::npos) return "邮件地址中含有无法识别的字符";
  const size_t at = text.rfind('@');
  if (at == std::string_view::npos) return "邮件地址中没有“@”";
  if (text.front() == '"') return "不支持带引号的用户名（如 \"john doe\"@example.com）";
  if (text.find_first_of("<>") != std::string_view::npos) return "邮件地址中不能带姓名或尖括号，只填地址本身";
  if (text.find_first_of(",;") != std::string_view::npos) return "一个邮件地址中不能有逗号或分号";
  if (text.find_first_of(" \t") != std::string_view::npos) return "邮件地址中含有空格";
  if (text.find('@') != at) return "邮件地址中有两个“@”";
  const std::string_view user = text.substr(0, at);
  const std::string_view domain = text.substr(at + 1);
  if (user.empty()) return "“@”前缺少用户名";
  if (user.size() > kMaxUser) return "“@”前的用户名超过 64 个字符";
  if (!DottedParts(user, IsUserCharacter)) return "“@”前的用户名不合规则";
  if (domain.empty()) return "“@”后缺少域名";
  std::string ascii;
  if (!mail::AsciiDomain(domain, ascii)) return "域名不合规则（国际化域名无法转换）";
  if (ascii.find('.') == std::string::npos) return "域名中没有“.”";
  if (!DottedParts(ascii, IsLabelCharacter) || !ValidLabels(ascii)) return "域名不合规则";
  if (user.size() + 1 + ascii.size() > kMaxAddress) return "邮件地址超过 254 个字符";
  key.assign(user);
  key += '@';
  key += ascii;
  ToLowerAscii(key);
  return nullptr;
}

size_t SeparatorAt(std::string_view text, size_t i) {
  const char c = text[i];
  if (c == ',' || c == ';') return 1;
  if (static_cast<unsigned char>(c) != 0xEF) return 0;
  const std::string_view three = text.substr(i, 3);
  return three == kFullWidthComma || three == kFullWidthSemicolon ? 3 : 0;
}

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

struct Token {
  enum class Kind { Word, Quoted, Angle } kind = Kind::Word;
  std::string_view raw;  // a word, or what stands between the brackets
  std::string unquoted;
  bool spaceBefore = false;
};

// The tokens of one entry, from `i` up to the next separator outside
// quotes and brackets; nullptr or the reason.
const char* ReadEntry(std::string_view text, size_t& i, std::vector<Token>& tokens) {
  tokens.clear();
  bool spaced = false;
  while (i < text.size()) {
    const char c = text[i];
    if (IsSpaceOrTab(c)) {
      spaced = true;
      ++i;
      continue;
    }
    if (SeparatorAt(text, i) != 0) break;
    Token token;
    token.spaceBefore = spaced;
    spaced = false;
    if (c == '"') {
      token.kind = Token::Kind::Quoted;
      bool closed = false;
      for (++i; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
          token.unquoted += text[++i];
        } else if (text[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          token.unquoted += text[i];
        }
      }
      if (!closed) return "引号不成对";
    } else if (c == '<') {
      const size_t close = text.find('>', i + 1);
      if (close == std::string_view::npos) return "尖括号不成对";
      token.kind = Token::Kind::Angle;
      token.raw = platform::ascii::Trim(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      const size_t start = i;
      while (i < text.size() && !IsSpaceOrTab(text[i]) && SeparatorAt(text, i) == 0 && text[i] != '"' &&
             text[i] != '<') {
        ++i;
      }
      token.raw = text.substr(start, i - start);
    }
    tokens.push_back(std::move(token));
  }
  return nullptr;
}

// One entry's tokens as addresses: a name and one address in brackets, or
// bare addresses separated by blanks.
const char* TakeEntry(const std::vector<Token>& tokens, std::vector<AddressEntry>& entries) {
  size_t angles = 0;
  for (const Token& token : tokens) angles += token.kind == Token::Kind::Angle;
  if (angles > 0) {
    if (angles > 1 || tokens.back().kind != Token::Kind::Angle) return "无法识别为邮件地址";
    std::string name;
    for (size_t t = 0; t + 1 < tokens.size(); ++t) {
      if (!name.empty()) name += ' ';
      name += tokens[t].kind == Token::Kind::Quoted ? tokens[t].unquoted : std::string(tokens[t].raw);
    }
    entries.push_back({std::move(name), tokens.back().raw});
    return nullptr;
  }
  size_t withAt = 0;
  for (size_t t = 0; t < tokens.size(); ++t) {
    if (tokens[t].kind == Token::Kind::Quoted) {
      const bool userPart = t + 1 < tokens.size() && !tokens[t + 1].spaceBefore && tokens[t + 1].raw.starts_with('@');
      return userPart ? "不支持带引号的用户名（如 \"john doe\"@example.com）" : "无法识别为邮件地址";
    }
    withAt += tokens[t].raw.find('@') != std::string_view::npos;
  }
  if (tokens.size() > 1 && withAt != tokens.size()) {
    return withAt > 0 ? "邮件地址中含有空格" : "没有邮件地址（缺少“@”）";
  }
  for (const Token& token : tokens) entries.push_back({std::string(), token.raw});
  return nullptr;
}

}  // namespace

const char* AddressProblemReason(std::string_view text, std::string* key) {
  const std::string_view trimmed = platform::ascii::Trim(text);
  if (trimmed.empty()) return "邮件地址为空";
  std::string local;
  std::string& address = key != nullptr ? *key : local;
  if (WellFormedBareAddress(trimmed, address)) return nullptr;
  if (mail::IsAscii(trimmed)) return CheckAddress(trimmed, address);
  // Code page bytes may hold an "@" inside a double-byte character: the
  // rules read the text in UTF-8.
  std::string utf8;
  try {
    utf8 = platform::System::AnsiCodePage().ToUtf8(trimmed);
  } catch (const platform::CodePageError&) {
    return "邮件地址中含有无法识别的字符";
  }
  return CheckAddress(utf8, address);
}

std::string AddressProblem(std::string_view text) {
  const char* reason = AddressProblemReason(text);
  return reason == nullptr ? std::string() : std::string(reason);
}

std::string AddressKey(std::string_view text) {
  std::string key;
  if (AddressProblemReason(text, &key) != nullptr) {
    key.assign(platform::ascii::Trim(text));
    ToLowerAscii(key);
  }
  return key;
}

bool IsPlainAddressText(std::string_view trimmed) {
  for (const char c : trimmed) {
    if (kSplitBytes.holds[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

const char* SplitAddressText(std::string_view utf8, std::vector<AddressEntry>& entries) {
  entries.clear();
  const std::string_view text = platform::ascii::Trim(utf8);
  if (text.empty()) return "邮件地址为空";
  // A line break or a NUL is never a separator: the address check names it.
  if (IsPlainAddressText(text) || text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    entries.push_back({std::string(), text});
    return nullptr;
  }
  std::vector<Token> tokens;
  size_t i = 0;
  for (;;) {
    while (i < text.size() && IsSpaceOrTab(text[i])) ++i;
    while (i < text.size() && (IsSpaceOrTab(text[i]) || SeparatorAt(text, i) != 0)) {
      i += IsSpaceOrTab(text[i]) ? 1 : SeparatorAt(text, i);
    }
    if (i >= text.size()) break;
    if (const char* problem = ReadEntry(text, i, tokens)) return problem;
    if (const char* problem = TakeEntry(tokens, entries)) return problem;
  }
  if (entries.empty()) return "没有邮件地址（缺少“@”）";
  return nullptr;
}

}  // namespace recipients
