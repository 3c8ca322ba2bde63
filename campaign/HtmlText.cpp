#include "campaign/HtmlText.h"

#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/TextDecoding.h"

namespace campaign {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == ':' || c == '-' || c == '_' || c == '.'; }

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The references a page written by hand or saved by an office program
// uses. Names are case-sensitive ("&Eacute;" is not "&eacute;").
const std::unordered_map<std::string_view, char32_t>& NamedReferences() {
  static const std::unordered_map<std::string_view, char32_t> table = [] {
    std::unordered_map<std::string_view, char32_t> names = {
        {"amp", U'&'},       {"lt", U'<'},        {"gt", U'>'},        {"quot", U'"'},      {"apos", U'\''},
        {"AMP", U'&'},       {"LT", U'<'},        {"GT", U'>'},        {"QUOT", U'"'},      {"COPY", 0xA9},
        {"REG", 0xAE},       {"OElig", 0x152},    {"oelig", 0x153},    {"Scaron", 0x160},   {"scaron", 0x161},
        {"Yuml", 0x178},     {"fnof", 0x192},     {"circ", 0x2C6},     {"tilde", 0x2DC},    {"ensp", 0x2002},
        {"emsp", 0x2003},    {"thinsp", 0x2009},  {"zwnj", 0x200C},    {"zwj", 0x200D},     {"lrm", 0x200E},
        {"rlm", 0x200F},     {"ndash", 0x2013},   {"mdash", 0x2014},   {"lsquo", 0x2018},   {"rsquo", 0x2019},
        {"sbquo", 0x201A},   {"ldquo", 0x201C},   {"rdquo", 0x201D},   {"bdquo", 0x201E},   {"dagger", 0x2020},
        {"Dagger", 0x2021},  {"bull", 0x2022},    {"hellip", 0x2026},  {"permil", 0x2030},  {"prime", 0x2032},
        {"Prime", 0x2033},   {"lsaquo", 0x2039},  {"rsaquo", 0x203A},  {"oline", 0x203E},   {"euro", 0x20AC},
        {"trade", 0x2122},   {"larr", 0x2190},    {"uarr", 0x2191},    {"rarr", 0x2192},    {"darr", 0x2193},
        {"harr", 0x2194},    {"minus", 0x2212},   {"le", 0x2264},      {"ge", 0x2265},      {"ne", 0x2260},
        {"infin", 0x221E},   {"radic", 0x221A},   {"asymp", 0x2248},   {"loz", 0x25CA},     {"spades", 0x2660},
        {"clubs", 0x2663},   {"hearts", 0x2665},  {"diams", 0x2666},   {"star", 0x2606},    {"starf", 0x2605},
        {"check", 0x2713},   {"cross", 0x2717},   {"alpha", 0x3B1},    {"beta", 0x3B2},     {"gamma", 0x3B3},
        {"delta", 0x3B4},    {"pi", 0x3C0},       {"mu", 0x3BC},       {"sigma", 0x3C3},    {"Omega", 0x3A9},
    };
    // Latin-1, U+00A0 to U+00FF, in the order of their code points.
    static constexpr std::array<std::string_view, 96> kLatin1 = {
        "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
        "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
        "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
        "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
        "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
        "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
        "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
        "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
        "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
        "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
    for (std::size_t i = 0; i < kLatin1.size(); ++i) names.emplace(kLatin1[i], static_cast<char32_t>(0xA0 + i));
    return names;
  }();
  return table;
}

// A numeric reference's character as a browser takes it: 128-159 name
// Windows-1252's characters (pages saved by older office programs write
// "&#150;" for a dash), and what no character can be is U+FFFD.
char32_t NumericCharacter(char32_t value) {
  static constexpr std::array<char32_t, 32> kWindows1252 = {
      0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6,  0x2030, 0x160,
      0x2039, 0x152,  0x8D,   0x17D,  0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
  if (value >= 0x80 && value <= 0x9F) return kWindows1252[value - 0x80];
  return value;
}

// The next place of a fixed string at or after a position. The reader only
// moves forward, so an answer holds for every later question up to the
// place found (or for all of them when there was none): a body with many
// "<%" and no "%>" is not searched to its end once for each.
class Finder {
 public:
  Finder(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}

  std::size_t From(std::size_t from) {
    if (!asked_ || from < askedFrom_ || (found_ != npos && from > found_)) {
      asked_ = true;
      askedFrom_ = from;
      found_ = from >= text_.size() ? npos : text_.find(needle_, from);
    }
    return found_;
  }

 private:
  std::string_view text_;
  std::string_view needle_;
  bool asked_ = false;
  std::size_t askedFrom_ = 0;
  std::size_t found_ = npos;
};

enum class Tag : unsigned char { Other, Block, Table, Row, Break, Cell, Pre, Image, Head, Body, Skipped, HeadOnly };

Tag KindOf(std::string_view name) {
  static const std::unordered_map<std::string_view, Tag> kinds = {
      {"address", Tag::Block},   {"article", Tag::Block},    {"aside", Tag::Block},     {"blockquote", Tag::Block},
      {"caption", Tag::Block},   {"center", Tag::Block},     {"dd", Tag::Block},        {"details", Tag::Block},
      {"dialog", Tag::Block},    {"dir", Tag::Block},        {"div", Tag::Block},       {"dl", Tag::Block},
      {"dt", Tag::Block},        {"fieldset", Tag::Block},   {"figcaption", Tag::Block}, {"figure", Tag::Block},
      {"footer", Tag::Block},    {"form", Tag::Block},       {"h1", Tag::Block},        {"h2", Tag::Block},
      {"h3", Tag::Block},        {"h4", Tag::Block},         {"h5", Tag::Block},        {"h6", Tag::Block},
      {"header", Tag::Block},    {"hgroup", Tag::Block},     {"hr", Tag::Block},        {"legend", Tag::Block},
      {"li", Tag::Block},        {"main", Tag::Block},       {"menu", Tag::Block},      {"nav", Tag::Block},
      {"ol", Tag::Block},        {"p", Tag::Block},          {"section", Tag::Block},   {"summary", Tag::Block},
      {"table", Tag::Table},      {"tbody", Tag::Row},        {"tfoot", Tag::Row},       {"thead", Tag::Row},
      {"tr", Tag::Row},        {"ul", Tag::Block},         {"html", Tag::Block},      {"br", Tag::Break},
      {"td", Tag::Cell},         {"th", Tag::Cell},          {"pre", Tag::Pre},         {"listing", Tag::Pre},
      {"xmp", Tag::Pre},         {"img", Tag::Image},        {"head", Tag::Head},       {"body", Tag::Body},
      {"script", Tag::Skipped},  {"style", Tag::Skipped},    {"title", Tag::Skipped},   {"template", Tag::Skipped},
      {"xml", Tag::Skipped},     {"meta", Tag::HeadOnly},    {"link", Tag::HeadOnly},   {"base", Tag::HeadOnly},
      {"basefont", Tag::HeadOnly}, {"bgsound", Tag::HeadOnly}, {"noscript", Tag::HeadOnly},
  };
  const auto found = kinds.find(name);
  return found == kinds.end() ? Tag::Other : found->second;
}

// The value of one attribute among a start tag's, entities not yet decoded.
bool AttributeValue(std::string_view attributes, std::string_view wanted, std::string_view& value) {
  std::size_t i = 0;
  const std::size_t n = attributes.size();
  while (i < n) {
    while (i < n && (IsHtmlSpace(attributes[i]) || attributes[i] == '/')) ++i;
    const std::size_t nameStart = i;
    while (i < n && !IsHtmlSpace(attributes[i]) && attributes[i] != '/' && attributes[i] != '=') ++i;
    if (i == nameStart) {
      ++i;
      continue;
    }
    const std::string_view name = attributes.substr(nameStart, i - nameStart);
    std::size_t j = i;
    while (j < n && IsHtmlSpace(attributes[j])) ++j;
    std::string_view found;
    if (j < n && attributes[j] == '=') {
      ++j;
      while (j < n && IsHtmlSpace(attributes[j])) ++j;
      if (j < n && (attributes[j] == '"' || attributes[j] == '\'')) {
        const std::size_t close = attributes.find(attributes[j], j + 1);
        const std::size_t end = close == npos ? n : close;
        found = attributes.substr(j + 1, end - j - 1);
        i = end == n ? n : end + 1;
      } else {
        const std::size_t start = j;
        while (j < n && !IsHtmlSpace(attributes[j])) ++j;
        found = attributes.substr(start, j - start);
        i = j;
      }
    }
    if (platform::ascii::SameText(name, wanted)) {
      value = found;
      return true;
    }
  }
  return false;
}

class PlainTextWriter {
 public:
  explicit PlainTextWriter(std::string_view html)
      : html_(html),
        fieldEnd_(html, "%>"),
        commentEnd_(html, "-->"),
        cdataEnd_(html, "]]>"),
        tagEnd_(html, ">"),
        doubleQuote_(html, "\""),
        singleQuote_(html, "'"),
        endTagStart_(html, "</") {}

  std::string Text() {
    out_.reserve(html_.size() / 2);
    std::size_t i = 0;
    while (i < html_.size()) {
      const char c = html_[i];
      if (c == '<') {
        i = Markup(i);
      } else if (c == '&') {
        i = Reference(i);
      } else {
        std::size_t end = i + 1;
        while (end < html_.size() && html_[end] != '<' && html_[end] != '&') ++end;
        Characters(html_.substr(i, end - i));
        i = end;
      }
    }
    while (!out_.empty() && (out_.back() == ' ' || out_.back() == '\t' || out_.back() == '\n')) out_.pop_back();
    return std::move(out_);
  }

 private:
  // Text in the body. Blanks are held back until the next visible
  // character, so that a block's leading and trailing blanks, and those
  // between blocks, never show.
  void Characters(std::string_view text) {
    if (inHead_) return;
    std::size_t i = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (preDepth_ > 0 && (c == '\n' || c == '\r')) {
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        ++breaks_;
        ++i;
      } else if (preDepth_ > 0 && (c == ' ' || c == '\t')) {
        Visible(std::string_view(&text[i], 1));
        ++i;
      } else if (IsHtmlSpace(c)) {
        space_ = true;
        ++i;
      } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
        // A non-breaking space shows, where an ordinary one may not.
        Visible(" ");
        i += 2;
      } else {
        std::size_t end = i + 1;
        while (end < text.size() && !IsHtmlSpace(text[end]) && text[end] != '\xC2') ++end;
        Visible(text.substr(i, end - i));
        i = end;
      }
    }
  }

  void Visible(std::string_view text) {
    if (!out_.empty()) {
      if (breaks_ > 0) {
        while (!out_.empty() && (out_.back() == ' ' || out_.back() == '\t')) out_.pop_back();
        // A first line of nothing but non-breaking spaces is no line.
        if (!out_.empty()) out_.append(breaks_, '\n');
      } else if (cell_) {
        // A cell of nothing but non-breaking spaces, a layout's spacer,
        // leaves no blanks between its neighbours.
        while (out_.back() == ' ' || out_.back() == '\t') {
          out_.pop_back();
          if (out_.empty()) break;
        }
        if (!out_.empty() && out_.back() != '\n') out_ += '\t';
      } else if (space_) {
        out_ += ' ';
      }
    }
    breaks_ = 0;
    space_ = false;
    cell_ = false;
    rowShown_ = true;
    out_ += text;
  }

  // A block starts or ends: the next text goes on a line of its own, but
  // two blocks in a row make no empty line between them. The paragraphs
  // office programs put in every cell stay on the row's line.
  void BlockEdge() {
    if (cell_) return;
    if (breaks_ == 0) breaks_ = 1;
  }

  // A row starts or ends.
  void RowEdge() {
    cell_ = false;
    rowShown_ = false;
    BlockEdge();
  }

  // A table in a cell is part of the outer row: what it shows counts as
  // the cell's text when the next cell comes.
  void TableStart() {
    tables_.push_back({rowShown_, out_.size()});
    RowEdge();
  }

  void TableEnd() {
    RowEdge();
    if (tables_.empty()) return;
    rowShown_ = tables_.back().rowShown || out_.size() != tables_.back().textSize;
    tables_.pop_back();
  }

  // A cell after one that showed something: a tab sets them apart, since a
  // cell's own text may hold spaces, and a table of prices or dates pasted
  // into a spreadsheet keeps its columns. Empty cells, which layouts use
  // for room, add nothing.
  void CellStart() {
    if (!rowShown_) return;
    cell_ = true;
    breaks_ = 0;
  }

  std::size_t Markup(std::size_t i) {
    const std::string_view rest = html_.substr(i);
    if (rest.starts_with("<%")) {
      const std::size_t close = fieldEnd_.From(i + 2);
      if (close == npos) {
        Characters("<");
        return i + 1;
      }
      if (!inHead_) Visible(html_.substr(i, close + 2 - i));
      return close + 2;
    }
    if (rest.starts_with("<!--")) {
      if (rest.starts_with("<!-->")) return i + 5;
      if (rest.starts_with("<!--->")) return i + 6;
      const std::size_t close = commentEnd_.From(i + 4);
      return close == npos ? html_.size() : close + 3;
    }
    if (rest.starts_with("<![CDATA[")) {
      const std::size_t close = cdataEnd_.From(i + 9);
      return close == npos ? html_.size() : close + 3;
    }
    const bool end = rest.starts_with("</");
    const std::size_t nameStart = i + (end ? 2 : 1);
    if (rest.starts_with("<!") || rest.starts_with("<?") ||
        (end && nameStart < html_.size() && !IsAsciiLetter(html_[nameStart]))) {
      // A declaration, a processing instruction, Word's "<![if ...]>" and
      // "<![endif]>" (whose content a browser shows), or "</" and no name.
      const std::size_t close = tagEnd_.From(i + 2);
      if (close != npos) return close + 1;
    }
    if (nameStart >= html_.size() || !IsAsciiLetter(html_[nameStart])) {
      Characters("<");
      return i + 1;
    }
    std::size_t nameEnd = nameStart;
    while (nameEnd < html_.size() && IsNameChar(html_[nameEnd])) ++nameEnd;
    const std::size_t close = TagEnd(nameEnd);
    if (close == npos) {
      // "a <b" with no ">" after it is text.
      Characters("<");
      return i + 1;
    }
    const std::string name = platform::ascii::LowerCase(html_.substr(nameStart, nameEnd - nameStart));
    if (end) {
      EndTag(name);
      return close + 1;
    }
    return StartTag(name, html_.substr(nameEnd, close - nameEnd), close + 1);
  }

  // The ">" that ends a tag whose name ends at `i`: not one inside a quoted
  // value. A quote that never closes ends at the first ">", as a typo in
  // one attribute should not swallow the rest of the body.
  std::size_t TagEnd(std::size_t i) {
    if (tagEnd_.From(i) == npos) return npos;
    bool afterEquals = false;
    while (i < html_.size()) {
      const char c = html_[i];
      if (c == '>') return i;
      if ((c == '"' || c == '\'') && afterEquals) {
        const std::size_t close = (c == '"' ? doubleQuote_ : singleQuote_).From(i + 1);
        if (close == npos) return tagEnd_.From(i + 1);
        i = close + 1;
        afterEquals = false;
        continue;
      }
      if (c == '<' && i + 1 < html_.size() && html_[i + 1] == '%') {
        const std::size_t close = fieldEnd_.From(i + 2);
        if (close != npos) {
          i = close + 2;
          afterEquals = false;
          continue;
        }
      }
      if (c == '=') {
        afterEquals = true;
      } else if (!IsHtmlSpace(c)) {
        afterEquals = false;
      }
      ++i;
    }
    return npos;
  }

  std::size_t StartTag(const std::string& name, std::string_view attributes, std::size_t next) {
    const Tag kind = KindOf(name);
    if (inHead_) {
      // The head ends where the body's first element begins, even when
      // neither "</head>" nor "<body>" says so. Office programs' own
      // elements ("<o:...>") come in the head too.
      if (kind == Tag::Skipped) return SkipContent(name, next);
      if (kind == Tag::HeadOnly || name.find(':') != std::string::npos) return next;
      inHead_ = false;
    }
    switch (kind) {
      case Tag::Head:
        if (out_.empty()) inHead_ = true;
        break;
      case Tag::Block:
        BlockEdge();
        break;
      case Tag::Table:
        TableStart();
        break;
      case Tag::Row:
        RowEdge();
        break;
      case Tag::Break:
        ++breaks_;
        cell_ = false;
        break;
      case Tag::Cell:
        CellStart();
        break;
      case Tag::Pre:
        cell_ = false;
        BlockEdge();
        ++preDepth_;
        // The line break right after "<pre>" belongs to the tag.
        if (next < html_.size() && html_[next] == '\n') return next + 1;
        if (html_.substr(next).starts_with("\r\n")) return next + 2;
        break;
      case Tag::Image: {
        std::string_view alt;
        if (AttributeValue(attributes, "alt", alt)) DecodedCharacters(alt);
        break;
      }
      case Tag::Skipped:
        return SkipContent(name, next);
      case Tag::Body:
      case Tag::HeadOnly:
      case Tag::Other:
        break;
    }
    return next;
  }

  void EndTag(const std::string& name) {
    switch (KindOf(name)) {
      case Tag::Head:
        inHead_ = false;
        break;
      case Tag::Block:
        if (!inHead_) BlockEdge();
        break;
      case Tag::Table:
        if (!inHead_) TableEnd();
        break;
      case Tag::Row:
        if (!inHead_) RowEdge();
        break;
      case Tag::Break:
        // "</br>" is read as "<br>" by every browser.
        if (!inHead_) ++breaks_;
        break;
      case Tag::Pre:
        if (preDepth_ > 0) --preDepth_;
        BlockEdge();
        break;
      default:
        break;
    }
  }

  // Past the end tag of an element whose content is never shown (a style,
  // a script, a title, an office program's XML island). A style or script
  // left open runs to the end, as in a browser; an XML island, which a
  // browser does not know, left open is an ordinary tag.
  std::size_t SkipContent(const std::string& name, std::size_t from) {
    const bool island = name == "xml";
    if (island && from >= islandMissingFrom_) return from;
    std::size_t at = from;
    for (;;) {
      const std::size_t open = endTagStart_.From(at);
      if (open == npos) {
        if (island) {
          islandMissingFrom_ = from;
          return from;
        }
        return html_.size();
      }
      const std::size_t after = open + 2 + name.size();
      if (platform::ascii::StartsWithText(html_.substr(open + 2), name) &&
          (after >= html_.size() || IsHtmlSpace(html_[after]) || html_[after] == '/' || html_[after] == '>')) {
        const std::size_t close = tagEnd_.From(after);
        return close == npos ? html_.size() : close + 1;
      }
      at = open + 2;
    }
  }

  // "&...;": a named or numeric character reference, or a lone "&".
  std::size_t Reference(std::size_t i) {
    std::string decoded;
    const std::size_t next = DecodeReference(html_, i, decoded);
    if (next == i) {
      Characters("&");
      return i + 1;
    }
    Characters(decoded);
    return next;
  }

  // Text with its references decoded, as an attribute's value.
  void DecodedCharacters(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t amp = text.find('&', i);
      const std::size_t end = amp == npos ? text.size() : amp;
      Characters(text.substr(i, end - i));
      if (amp == npos) break;
      std::string decoded;
      const std::size_t next = DecodeReference(text, amp, decoded);
      if (next == amp) {
        Characters("&");
        i = amp + 1;
      } else {
        Characters(decoded);
        i = next;
      }
    }
  }

  // The end of the reference at `text[i]` ('&') with its character in
  // `decoded`, or `i` when it is none: "&" then a name or "#" and digits,
  // then ";".
  static std::size_t DecodeReference(std::string_view text, std::size_t i, std::string& decoded) {
    std::size_t j = i + 1;
    if (j < text.size() && text[j] == '#') {
      ++j;
      const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
      if (hex) ++j;
      const std::size_t digitsStart = j;
      char32_t value = 0;
      for (; j < text.size(); ++j) {
        const char c = text[j];
        unsigned digit;
        if (IsAsciiDigit(c)) {
          digit = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
          digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
          digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
          break;
        }
        // Past U+10FFFF is no character, however many digits follow.
        value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + digit;
      }
      if (j == digitsStart || j >= text.size() || text[j] != ';') return i;
      AppendUtf8(decoded, NumericCharacter(value));
      return j + 1;
    }
    const std::size_t nameStart = j;
    while (j < text.size() && j - nameStart <= 32 && (IsAsciiLetter(text[j]) || IsAsciiDigit(text[j]))) ++j;
    if (j == nameStart || j >= text.size() || text[j] != ';') return i;
    const auto& names = NamedReferences();
    const auto found = names.find(text.substr(nameStart, j - nameStart));
    if (found == names.end()) return i;
    AppendUtf8(decoded, found->second);
    return j + 1;
  }

  std::string_view html_;
  std::string out_;
  Finder fieldEnd_;
  Finder commentEnd_;
  Finder cdataEnd_;
  Finder tagEnd_;
  Finder doubleQuote_;
  Finder singleQuote_;
  Finder endTagStart_;
  // Line breaks, a blank, a cell's tab waiting for the next visible text.
  std::size_t breaks_ = 0;
  bool space_ = false;
  bool cell_ = false;
  // Whether the table row being read has shown any text; the rows of the
  // tables around it, and where the text was when each table began.
  bool rowShown_ = false;
  struct OuterRow {
    bool rowShown;
    std::size_t textSize;
  };
  std::vector<OuterRow> tables_;
  bool inHead_ = false;
  std::size_t preDepth_ = 0;
  // No "</xml" at or after this place.
  std::size_t islandMissingFrom_ = npos;
};

}  // namespace

std::string PlainTextOfHtml(const std::string& html) {
  if (platform::IsValidUtf8(html)) return PlainTextWriter(html).Text();
  const std::string repaired = platform::RepairedUtf8(html);
  return PlainTextWriter(repaired).Text();
}

}  // namespace campaign
