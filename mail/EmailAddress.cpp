/*
 * Reads and writes mail addresses in their typed form, such as a display name followed by an
 * address in angle brackets, and splits address lists. An item's SetText takes a fast path for
 * text with no special bytes; otherwise it runs AddressParser. That state machine scans to the
 * next byte that is special in its current state and lets a handler move the text before it into
 * the name or the address. SetAddressListText cuts a list with AddressListParser and hands each
 * entry to a new item's SetText. Text and AddressListText rebuild the typed form, quoting where
 * needed.
 */
#include "mail/EmailAddress.h"

#include <cstddef>
#include <stdexcept>

#include "platform/AsciiText.h"

namespace mail {

namespace {

using platform::ascii::SameText;
using platform::ascii::Trim;
using platform::ascii::TrimLeft;

constexpr std::string_view kAtomChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!#$%&'*+-/=?_`{}|~";

bool IsAtomChar(char c) { return c != '\0' && kAtomChars.find(c) != std::string_view::npos; }
// A name made only of these bytes is written without quotes.
bool IsNameChar(char c) { return c == ' ' || IsAtomChar(c); }
std::string EscapeQuoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// The address part of Text: bare, in angle brackets, or with a quoted user
// part when the user part holds bytes an atom cannot.
std::string AddressForm(const std::string& address, bool hasName) {
  // An empty address prints as "<>" beside a name and as nothing on its own.
  if (address.empty()) return hasName ? "<>" : "";
  const std::size_t at = address.rfind('@');
  const std::string_view whole(address);
  const std::string_view user = at == std::string::npos ? whole : whole.substr(0, at);
  const std::string_view domain = at == std::string::npos ? std::string_view() : whole.substr(at);
  for (char c : user) {
    if (IsAtomChar(c)) continue;
    if (c == '.') break;
    return "<\"" + EscapeQuoted(user) + "\"" + std::string(domain) + ">";
  }
  return hasName ? "<" + address + ">" : address;
}

// Reads one address by the classic state machine: comments, quoted
// strings, an address in angle brackets and the domain after the "@".
class AddressParser {
 public:
  AddressParser(std::string_view text, std::string& name, std::string& address)
      : rest_(text), name_(name), address_(address) {}

  void Run() {
    while (true) {
      // Each pass stops at the next byte that is special in the current state, and Act consumes
      // through it, so the loop ends when none is left.
      const std::size_t pos = rest_.find_first_of(Specials());
      if (pos == std::string_view::npos) break;
      Act(pos);
    }
    if (inAddress_ && !angle_) address_ += Trim(rest_);
  }

 private:
  // Dots count only after an "@", and inside angle brackets a blank is not special; inside
  // comments and quotes, only the closer and backslash are.
  std::string_view Specials() const {
    if (depth_ > 0) return "()\\";
    if (inQuotes_) return "\"\\";
    if (afterAt_) return angle_ ? std::string_view(".>(") : std::string_view(".( ");
    if (inAddress_) return "\"(@>";
    return std::string_view("(\"< @\t");
  }

  // Removes the run and the special character at pos from the front.
  void DropThrough(std::size_t pos) { rest_.remove_prefix(pos + 1); }

  void Act(std::size_t pos) {
    const std::string_view run = rest_.substr(0, pos);
    switch (rest_[pos]) {
      case ' ':
      case '\t': return OnBlank(run, pos);
      case '"': return OnQuote(run, pos);
      case '(': return OnOpenComment(run, pos);
      case ')':
        --depth_;
        return DropThrough(pos);
      case '.': return OnDot(run, pos);
      case '<': return OnOpenAngle(run, pos);
      case '>': return OnCloseAngle(run, pos);
      case '@': return OnAt(run, pos);
      default: return OnBackslash(run, pos);
    }
  }

  void OnBlank(std::string_view run, std::size_t pos) {
    if (pos == 0) return DropThrough(0);
    // After an "@" each word goes to the address, trimmed. Before it, each word and its blank go
    // to the name, so "Joe Smith <" builds "Joe Smith " until the "<" trims it.
    if (afterAt_) {
      address_ += Trim(run);
    } else {
      name_ += run;
      name_ += rest_[pos];
    }
    DropThrough(pos);
  }

  void OnQuote(std::string_view run, std::size_t pos) {
    if (inQuotes_) {
      (angle_ ? address_ : name_) += Trim(run);
      DropThrough(pos);
      inQuotes_ = false;
      return;
    }
    // Only the first byte goes: a run before the quote stays in the text.
    inQuotes_ = true;
    rest_.remove_prefix(1);
  }

  // Comment text is dropped when ")" arrives; only the run before "(" is kept, in the address or,
  // at the outer level, in the name.
  void OnOpenComment(std::string_view run, std::size_t pos) {
    ++depth_;
    if (pos == 0) return DropThrough(0);
    if (inAddress_) {
      address_ += Trim(run);
    } else if (depth_ == 1) {
      name_ += run;
    }
    DropThrough(pos);
  }

  void OnDot(std::string_view run, std::size_t pos) {
    if (angle_) {
      address_ += Trim(run);
      address_ += '.';
      // Inside angle brackets, blanks after a dot are skipped, so "x. org>" yields "x.org".
      rest_ = TrimLeft(rest_.substr(pos + 1));
      return;
    }
    address_ += run;
    address_ += '.';
    DropThrough(pos);
  }

  void OnOpenAngle(std::string_view run, std::size_t pos) {
    name_ += run;
    name_ = std::string(Trim(name_));
    angle_ = true;
    inAddress_ = true;
    DropThrough(pos);
  }

  void OnCloseAngle(std::string_view run, std::size_t pos) {
    inAddress_ = false;
    afterAt_ = false;
    address_ += Trim(run);
    DropThrough(pos);
  }

  void OnAt(std::string_view run, std::size_t pos) {
    afterAt_ = true;
    if (!inAddress_) {
      // An "@" after the brackets have closed throws, and the name and address keep what was read
      // so far.
      if (angle_) throw EEmailParseError();
      inAddress_ = true;
    }
    address_ += run;
    address_ += '@';
    DropThrough(pos);
  }

  // Inside quotes the escaped byte is kept literally. Outside them, the run, the backslash and the
  // byte after it are all skipped; a trailing backslash removes only itself.
  void OnBackslash(std::string_view run, std::size_t pos) {
    const bool hasNext = pos + 1 < rest_.size();
    if (inQuotes_) {
      std::string& target = inAddress_ ? address_ : name_;
      target += run;
      if (hasNext) target += rest_[pos + 1];
    }
    rest_.remove_prefix(hasNext ? pos + 2 : pos + 1);
  }

  std::string_view rest_;
  std::string& name_;
  std::string& address_;
  // depth_ is the comment nesting level. angle_ stays set once "<" is seen, while inAddress_ is
  // cleared at ">". afterAt_ marks the domain part.
  int depth_ = 0;
  bool inQuotes_ = false;
  bool inAddress_ = false;
  bool angle_ = false;
  bool afterAt_ = false;
};

// Splits an address list at commas and semicolons outside quotes and
// comments, dropping group names and empty entries.
class AddressListParser {
 public:
  AddressListParser(std::string_view text, TEMailAddressList& list) : rest_(text), list_(list) {}

  void Run() {
    while (true) {
      const std::size_t pos = rest_.find_first_of(Specials());
      if (pos == std::string_view::npos) break;
      Act(pos);
    }
    // Text left after the last separator becomes the final entry unless it is blank.
    if (!Trim(accumulated_).empty() || !Trim(rest_).empty()) {
      accumulated_ += rest_;
      AddEntry(TrimLeft(accumulated_), true);
    }
  }

 private:
  std::string_view Specials() const {
    if (depth_ > 0) return "(\\)";
    if (inQuotes_) return "\"\\";
    return std::string_view(":;(\", \t");
  }

  void Act(std::size_t pos) {
    const std::string_view run = rest_.substr(0, pos);
    const char c = rest_[pos];
    std::size_t consumed = pos + 1;
    switch (c) {
      // A group name ends at ":" and is dropped together with everything gathered before it.
      case ':':
        accumulated_.clear();
        break;
      case ';':
        accumulated_ += run;
        if (!Trim(accumulated_).empty()) {
          AddEntry(TrimLeft(accumulated_), false);
          accumulated_.clear();
        }
        break;
      // A comma always adds an entry, and AddEntry removes it again if it reads back empty, so
      // "a@x, , b@y" keeps two items.
      case ',':
        accumulated_ += run;
        AddEntry(accumulated_, true);
        accumulated_.clear();
        break;
      case '\\':
        accumulated_ += run;
        accumulated_ += c;
        if (pos + 1 < rest_.size()) {
          accumulated_ += rest_[pos + 1];
          ++consumed;
        }
        break;
      // These bytes are kept and also track comments and quotes, so a comma or semicolon inside
      // them does not split the list.
      default:  // blank, tab, parentheses, double quote
        accumulated_ += run;
        accumulated_ += c;
        if (c == '(') ++depth_;
        if (c == ')') --depth_;
        if (c == '"') inQuotes_ = !inQuotes_;
        break;
    }
    rest_.remove_prefix(consumed);
  }

  // The item stays in the list when its text fails to parse.
  void AddEntry(std::string_view text, bool dropEmpty) {
    const std::string copy(text);  // text may point into accumulated_
    // The item is added before it is parsed, so an exception from SetText leaves it in the list.
    // The reference stays valid only until the next Add, because the vector may reallocate.
    TEMailAddressItem& item = list_.Add();
    item.SetText(copy);
    if (!dropEmpty) return;
    const std::string readBack = item.Text();
    const std::string_view trimmed = Trim(readBack);
    // Entries that are blank or "<>" are removed; the last member of a group, added with dropEmpty
    // false, skips this check.
    if (trimmed.empty() || trimmed == "<>") list_.Delete(list_.Count() - 1);
  }

  std::string_view rest_;
  TEMailAddressList& list_;
  std::string accumulated_;
  int depth_ = 0;
  bool inQuotes_ = false;
};

}  // namespace

TEMailAddressItem::TEMailAddressItem(std::string address, std::string name)
    : FAddress(std::move(address)), FName(std::move(name)) {}

std::string TEMailAddressItem::User() const {
  const std::size_t at = FAddress.rfind('@');
  return at == std::string::npos ? std::string() : FAddress.substr(0, at);
}

std::string TEMailAddressItem::Domain() const {
  const std::size_t at = FAddress.rfind('@');
  return at == std::string::npos ? std::string() : FAddress.substr(at + 1);
}

std::string TEMailAddressItem::Text() const {
  const std::string form = AddressForm(FAddress, !FName.empty());
  // A name that SameText finds equal to the address is not repeated.
  if (FName.empty() || SameText(FName, FAddress)) return form;
  bool plain = true;
  for (char c : FName) plain = plain && IsNameChar(c);
  if (plain) return FName + " " + form;
  // Any other byte quotes the name with escapes: the name Smith, Joe with address j@x gives
  // "Smith, Joe" <j@x>.
  return "\"" + EscapeQuoted(FName) + "\" " + form;
}

void TEMailAddressItem::SetText(std::string_view text) {
  FName.clear();
  FAddress.clear();
  text = Trim(text);
  if (text.empty()) return;
  // Without any of these bytes the whole trimmed text is the address, so "joe" gives address "joe"
  // and no name.
  if (text.find_first_of(std::string_view("(\"< @\t")) == std::string_view::npos) {
    FAddress = std::string(text);
    return;
  }
  AddressParser(text, FName, FAddress).Run();
}

void TEMailAddressItem::Assign(const TEMailAddressItem& other) {
  FAddress = other.FAddress;
  FName = other.FName;
}

TEMailAddressItem& TEMailAddressList::Add() { return FItems.emplace_back(); }

TEMailAddressItem& TEMailAddressList::Item(int i) { return FItems.at(static_cast<std::size_t>(i)); }

const TEMailAddressItem& TEMailAddressList::Item(int i) const { return FItems.at(static_cast<std::size_t>(i)); }

void TEMailAddressList::Delete(int i) {
  if (i < 0 || i >= Count()) throw std::out_of_range("TEMailAddressList::Delete");
  FItems.erase(FItems.begin() + i);
}

std::string TEMailAddressList::AddressListText() const {
  std::string out;
  for (const TEMailAddressItem& item : FItems) {
    const std::string text = item.Text();
    if (!out.empty()) out += ", ";
    out += text;
  }
  return out;
}

void TEMailAddressList::SetAddressListText(std::string_view text) {
  Clear();
  if (Trim(text).empty()) return;
  // Without separators or specials the whole text is one entry; an "@" alone does not need the
  // list parser.
  if (text.find_first_of(std::string_view(":;(\", \t")) == std::string_view::npos) {
    Add().SetText(TrimLeft(text));
    return;
  }
  AddressListParser(text, *this).Run();
}

void TEMailAddressList::Assign(const TEMailAddressList& other) {
  if (this != &other) FItems = other.FItems;
}

}  // namespace mail
