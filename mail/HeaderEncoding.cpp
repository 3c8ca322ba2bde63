/*
 * Encodes header values and address display names as MIME encoded words. SelectHeaderEncoding
 * picks the charset, the B or Q letter and the transfer mode from the system language.
 * EncodeHeaderValue splits a value at whitespace, copies plain words, and gathers each stretch of
 * words that need encoding into one run. EncodedWordWriter writes that run as one or more words,
 * folding with CRLF and a space when a word would pass 75 characters. ContainsEncodedWord finds
 * text that a reader would decode, so that such text is encoded too.
 */
#include "mail/HeaderEncoding.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "mail/Base64.h"
#include "mail/ShiftJis.h"
#include "platform/System.h"
#include "platform/AsciiText.h"

namespace mail {

// Passed as specials for display names, so any name word holding one of these bytes is encoded.
const std::string_view AddressSpecials = "\"(),.:;<>@[]\\";

namespace {

using platform::ascii::StartsWithText;
using platform::ascii::Upper;

// An encoded word may be at most 75 characters long.
constexpr std::size_t kMaxEncodedWord = 75;
constexpr std::string_view kEndText = "?=";

using ByteSet = std::array<bool, 256>;

bool IsWhitespace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

void AddBytes(ByteSet& set, std::string_view bytes) {
  for (char c : bytes) set[static_cast<unsigned char>(c)] = true;
}

ByteSet ControlAnd8Bit() {
  ByteSet set{};
  for (int b = 0; b < 256; ++b) set[static_cast<std::size_t>(b)] = b < 0x20 || b >= 0x7F;
  return set;
}

bool Contains(const ByteSet& set, char c) { return set[static_cast<unsigned char>(c)]; }

bool AnyIn(const ByteSet& set, std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [&](char c) { return Contains(set, c); });
}

bool IsUtf8Name(std::string_view charset) {
  return charset.size() == 5 && StartsWithText(charset, "UTF-8");
}

// Bytes of the UTF-8 sequence a byte starts; a stray continuation byte
// counts as one.
std::size_t Utf8SequenceLength(char c) {
  // Chosen from the lead byte: 0xE4 gives 3, and 0xF0 or above gives 4.
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

std::size_t DoubleByteLength(const platform::CodePage& codePage, char c) {
  return codePage.IsLeadByte(static_cast<unsigned char>(c)) ? 2 : 1;
}

// Writes runs of the value as encoded words.
class EncodedWordWriter {
 public:
  EncodedWordWriter(char letter, std::string_view charset, const ByteSet& quoteSet, std::string& out)
      : letter_(letter), utf8_(IsUtf8Name(charset)), quoteSet_(quoteSet), out_(out) {
    begin_ = "=?";
    begin_ += charset;
    begin_ += '?';
    begin_ += letter;
    begin_ += '?';
  }

  void Write(std::string_view run) {
    out_ += begin_;
    if (letter_ == 'Q') {
      WriteQ(run);
    } else {
      WriteB(run);
    }
    out_ += kEndText;
  }

 private:
  // The length of an empty word, prefix plus "?=", so counter measures the whole word: 17 for
  // "=?ISO-8859-1?Q?", which leaves 58 characters for text.
  std::size_t ResetCounter() const { return begin_.size() + 2; }

  void NextWord() {
    out_ += kEndText;
    out_ += "\r\n ";
    out_ += begin_;
  }

  void WriteQ(std::string_view run) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t counter = ResetCounter();
    for (char c : run) {
      char piece[3];
      std::size_t length = 1;
      // Space becomes "_" and bytes outside quoteSet stay as they are; the rest, "=", "?" and "_"
      // included, become "=XX".
      if (c == ' ') {
        piece[0] = '_';
      } else if (!Contains(quoteSet_, c)) {
        piece[0] = c;
      } else {
        const auto b = static_cast<unsigned char>(c);
        piece[0] = '=';
        piece[1] = kHex[b >> 4];
        piece[2] = kHex[b & 0x0F];
        length = 3;
      }
      // A word that holds nothing yet is never closed: with a charset name
      // too long for the limit that would give empty words without end.
      if (counter + length > kMaxEncodedWord && counter > ResetCounter()) {
        NextWord();
        counter = ResetCounter();
      }
      out_.append(piece, length);
      counter += length;
    }
  }

  // Chunks of whole groups of three bytes, never ending inside a
  // character: a double-byte character of the code page, or a UTF-8
  // sequence when the words name UTF-8 (a reader decodes each word on its
  // own, so a character cut in two is lost).
  void WriteB(std::string_view run) {
    const std::size_t counter = ResetCounter();
    // Whole four-character groups that fit in 75 characters, and at least one. For UTF-8 the
    // counter is 12, so there are 15 groups: chunks of up to 45 bytes give 60 base64 characters
    // and 72-character words.
    const std::size_t groups = counter + 4 <= kMaxEncodedWord ? (kMaxEncodedWord - counter) / 4 : 1;
    const std::size_t limit = 3 * groups;
    const platform::CodePage& codePage = platform::System::AnsiCodePage();
    std::size_t chunkStart = 0;
    std::size_t i = 0;
    while (i < run.size()) {
      // Each step is one whole character, cut short at the end of run so that a truncated sequence
      // still ends the loop.
      const std::size_t next =
          std::min(run.size(), i + (utf8_ ? Utf8SequenceLength(run[i]) : DoubleByteLength(codePage, run[i])));
      if (next - chunkStart > limit) {
        out_ += EncodeBase64(run.substr(chunkStart, i - chunkStart));
        NextWord();
        chunkStart = i;
      }
      i = next;
    }
    out_ += EncodeBase64(run.substr(chunkStart));
  }

  char letter_;
  bool utf8_;
  const ByteSet& quoteSet_;
  std::string& out_;
  std::string begin_;
};

// Whether an encoded word a reader would decode starts at "=?" at start.
bool IsDecodableWordAt(std::string_view value, std::size_t start) {
  const std::size_t charsetStart = start + 2;
  const std::size_t charsetEnd = value.find('?', charsetStart);
  if (charsetEnd == std::string_view::npos) return false;
  const std::string_view charset = value.substr(charsetStart, charsetEnd - charsetStart);
  // Only charsets starting with ISO, WINDOWS or KOI8 count, so a UTF-8 word here is not treated as
  // decodable.
  if (!StartsWithText(charset, "ISO") && !StartsWithText(charset, "WINDOWS") &&
      !StartsWithText(charset, "KOI8")) {
    return false;
  }
  if (charsetEnd + 2 >= value.size() || value[charsetEnd + 2] != '?') return false;
  const char letter = Upper(value[charsetEnd + 1]);
  if (letter != 'B' && letter != 'Q') return false;
  const std::size_t close = value.find(kEndText, charsetEnd + 3);
  if (close == std::string_view::npos) return false;
  const std::string_view word = value.substr(start, close + kEndText.size() - start);
  // Whitespace inside the word disqualifies it: "=?ISO-8859-1?Q?a b?=" returns false.
  return std::none_of(word.begin(), word.end(), IsWhitespace);
}

}  // namespace

THeaderEncodingChoice SelectHeaderEncoding(const TInitializeIsoEvent& onInitializeIso) {
  // The default when no case below changes it: 8-bit transfer with B words.
  THeaderEncodingChoice choice{TTransfer::bit8, 'B', {}};
  const platform::LocaleId language = platform::System::Language();
  switch (language.primary) {
    case platform::LocaleId::kChinese:
      choice.charset = language.sub == platform::LocaleId::kSubChineseSimplified ? "GB2312" : "Big5";
      break;
    case platform::LocaleId::kJapanese:
      choice.charset = "ISO-2022-JP";
      choice.transfer = TTransfer::iso2022jp;
      break;
    case platform::LocaleId::kKorean:
      choice.charset = "csEUCKR";
      break;
    case platform::LocaleId::kRussian:
      choice.charset = "KOI8-R";
      break;
    case platform::LocaleId::kUkrainian:
      choice.charset = "windows-1251";
      break;
    default:
      choice.charset = "ISO-8859-1";
      choice.letter = 'Q';
      break;
  }
  if (onInitializeIso) onInitializeIso(choice.transfer, choice.letter, choice.charset);
  return choice;
}

std::string EncodeHeaderValue(std::string_view value, std::string_view specials, char letter, TTransfer transfer,
                              std::string_view charset) {
  // Under iso2022jp the value is converted from Shift_JIS first, and all later steps use the
  // converted bytes.
  const std::string converted = transfer == TTransfer::iso2022jp ? ShiftJisToIso2022Jp(value) : std::string();
  const std::string_view s = transfer == TTransfer::iso2022jp ? std::string_view(converted) : value;
  if (letter == '8') return std::string(s);

  ByteSet needsEncoding = ControlAnd8Bit();
  AddBytes(needsEncoding, specials);
  ByteSet quoteSet = needsEncoding;
  AddBytes(quoteSet, "=?_");
  // If the input already holds what a reader would decode as an encoded word, words containing "="
  // are encoded as well, so the text arrives as typed.
  if (ContainsEncodedWord(value)) AddBytes(needsEncoding, "=");

  std::string out;
  out.reserve(s.size() * 2);
  EncodedWordWriter writer(letter, charset, quoteSet, out);
  bool runOpen = false;
  std::size_t runStart = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    // Each pass takes one stretch of whitespace and the word after it; at the end of the value
    // that word may be empty.
    const std::size_t spaceStart = i;
    while (i < s.size() && IsWhitespace(s[i])) ++i;
    const std::size_t wordStart = i;
    while (i < s.size() && !IsWhitespace(s[i])) ++i;
    const std::string_view word = s.substr(wordStart, i - wordStart);
    if (AnyIn(needsEncoding, word)) {
      if (!runOpen) {
        // Whitespace before the first word of a run is copied out. Whitespace between words of a
        // run stays inside it and is encoded, so two adjacent 8-bit words form one run.
        out += s.substr(spaceStart, wordStart - spaceStart);
        runStart = wordStart;
        runOpen = true;
      }
      continue;
    }
    if (runOpen) {
      // A plain word closes the run before its leading whitespace, which is copied along with the
      // word: "Hi Zoë Smith" gives "Hi ", then the encoded "Zoë", then " Smith".
      writer.Write(s.substr(runStart, spaceStart - runStart));
      runOpen = false;
    }
    out += s.substr(spaceStart, i - spaceStart);
  }
  if (runOpen) writer.Write(s.substr(runStart));
  return out;
}

bool ContainsEncodedWord(std::string_view value) {
  if (value.find('\0') != std::string_view::npos) return true;
  for (std::size_t at = value.find("=?"); at != std::string_view::npos; at = value.find("=?", at + 1)) {
    if (IsDecodableWordAt(value, at)) return true;
  }
  return false;
}

std::string FormatAddressForHeader(TEMailAddressItem& item, char letter, TTransfer transfer, std::string_view charset,
                                   bool useAddressForName) {
  // This changes the item itself: with useAddressForName, an empty name becomes the address and
  // keeps that value.
  if (useAddressForName && item.Name().empty()) item.SetName(item.Address());
  const std::string& name = item.Name();
  if (name.empty()) return item.Address();
  std::string text;
  // Names with control or 8-bit bytes are encoded; all others are quoted, so the name Joe with
  // address j@x gives "Joe" <j@x>.
  if (AnyIn(ControlAnd8Bit(), name)) {
    text = EncodeHeaderValue(name, AddressSpecials, letter, transfer, charset);
  } else {
    text.reserve(name.size() + 2);
    text += '"';
    for (char c : name) {
      if (c == '\\' || c == '"') text += '\\';
      text += c;
    }
    text += '"';
  }
  text += " <";
  text += item.Address();
  text += '>';
  return text;
}

std::string FormatAddressListForHeader(TEMailAddressList& list, char letter, TTransfer transfer,
                                       std::string_view charset, bool useAddressForName) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) {
    if (i > 0) out += ", ";
    out += FormatAddressForHeader(list.Item(i), letter, transfer, charset, useAddressForName);
  }
  return out;
}

}  // namespace mail
