/*
 * Picks the charset and transfer encoding for outgoing text. A requested label is looked up in a
 * table of aliases, converted through the platform code pages and checked against what that label
 * allows. If that fails, the text goes as GB2312 when every character fits, else as GBK, else as
 * unchanged UTF-8. Both Chinese labels come from code page 936 conversion, narrowed by byte
 * checks. Results are kept per thread in a small ring keyed by the text and the requested label.
 */
#include "mail/CharsetChoice.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/CodePage.h"
#include "platform/AsciiText.h"

namespace mail {

namespace {

using platform::ascii::LowerCase;
using platform::ascii::Trim;

using Kind = platform::CodePage::Kind;

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The cells GB2312 assigns in a row of its EUC form: [first, last] trail
// byte pairs; a row not listed is empty.
struct RowCells {
  unsigned char lead;
  std::array<std::pair<unsigned char, unsigned char>, 3> ranges;
};

constexpr std::array<RowCells, 9> kSymbolRows = {{
    {0xA1, {{{0xA1, 0xFE}, {0, 0}, {0, 0}}}},
    {0xA2, {{{0xB1, 0xE2}, {0xE5, 0xEE}, {0xF1, 0xFC}}}},
    {0xA3, {{{0xA1, 0xFE}, {0, 0}, {0, 0}}}},
    {0xA4, {{{0xA1, 0xF3}, {0, 0}, {0, 0}}}},
    {0xA5, {{{0xA1, 0xF6}, {0, 0}, {0, 0}}}},
    {0xA6, {{{0xA1, 0xB8}, {0xC1, 0xD8}, {0, 0}}}},
    {0xA7, {{{0xA1, 0xC1}, {0xD1, 0xF1}, {0, 0}}}},
    {0xA8, {{{0xA1, 0xBA}, {0xC5, 0xE9}, {0, 0}}}},
    {0xA9, {{{0xA4, 0xEF}, {0, 0}, {0, 0}}}},
}};

bool IsGb2312Cell(unsigned char lead, unsigned char trail) {
  if (trail < 0xA1 || trail > 0xFE) return false;
  // Leads 0xB0 to 0xF7 accept every trail in range except trails above 0xF9 under lead 0xD7; other
  // leads are checked against the table rows.
  if (lead >= 0xB0 && lead <= 0xF7) return !(lead == 0xD7 && trail > 0xF9);
  for (const RowCells& row : kSymbolRows) {
    if (row.lead != lead) continue;
    return std::any_of(row.ranges.begin(), row.ranges.end(),
                       [&](const auto& range) { return trail >= range.first && trail <= range.second; });
  }
  return false;
}

// Only a conversion error becomes nullopt, which sends the caller to its next choice; other
// exceptions propagate.
std::optional<std::string> TryConvert(Kind kind, std::string_view utf8) {
  try {
    return platform::CodePage::Get(kind).FromUtf8(utf8);
  } catch (const platform::CodePageError&) {
    return std::nullopt;
  }
}

struct KnownCharset {
  std::string_view alias;
  std::string_view label;
  std::optional<Kind> kind;  // none: UTF-8
};

// The labels a user may type that the program can write.
constexpr std::array<KnownCharset, 16> kKnown = {{
    {"gb2312", "GB2312", Kind::Gbk},
    {"euc-cn", "GB2312", Kind::Gbk},
    {"gbk", "GBK", Kind::Gbk},
    {"cp936", "GBK", Kind::Gbk},
    {"x-gbk", "GBK", Kind::Gbk},
    {"big5", "Big5", Kind::Big5},
    {"shift_jis", "Shift_JIS", Kind::ShiftJis},
    {"euc-kr", "EUC-KR", Kind::EucKr},
    {"cseuckr", "EUC-KR", Kind::EucKr},
    {"koi8-r", "KOI8-R", Kind::Koi8R},
    {"windows-1251", "windows-1251", Kind::Windows1251},
    {"iso-8859-1", "ISO-8859-1", Kind::Latin1},
    {"latin1", "ISO-8859-1", Kind::Latin1},
    {"us-ascii", "US-ASCII", std::nullopt},
    {"utf-8", "UTF-8", std::nullopt},
    {"utf8", "UTF-8", std::nullopt},
}};

std::optional<TEncodedText> TryPreferred(std::string_view utf8, std::string_view preferred) {
  // Labels match after trimming and lowercasing, so " Big5 " finds "big5"; an unknown label gives
  // nullopt.
  const std::string alias = LowerCase(Trim(preferred));
  const auto known = std::find_if(kKnown.begin(), kKnown.end(), [&](const KnownCharset& k) { return k.alias == alias; });
  if (known == kKnown.end()) return std::nullopt;
  // US-ASCII is taken only when every byte is below 0x80, and the UTF-8 bytes then go out as they
  // are.
  if (known->label == "US-ASCII") {
    if (!IsAscii(utf8)) return std::nullopt;
    return TEncodedText{std::string(known->label), std::string(utf8)};
  }
  if (!known->kind) return TEncodedText{std::string(known->label), std::string(utf8)};
  std::optional<std::string> bytes = TryConvert(*known->kind, utf8);
  // Both Chinese labels convert with the GBK code page. The 0x80 check applies to both, and the
  // GB2312 label also needs every byte pair to be a GB2312 cell.
  if (!bytes || (known->kind == Kind::Gbk && !FitsGbk(*bytes)) || (known->label == "GB2312" && !FitsGb2312(*bytes))) {
    return std::nullopt;
  }
  return TEncodedText{std::string(known->label), std::move(*bytes)};
}

}  // namespace

bool FitsGbk(std::string_view cp936Bytes) {
  for (std::size_t i = 0; i < cp936Bytes.size(); ++i) {
    const auto lead = static_cast<unsigned char>(cp936Bytes[i]);
    if (lead == 0x80) return false;
    // A byte above 0x80 is a lead, so the next byte is skipped as its trail and only a lead of
    // 0x80 fails. Example: 0x81 0x80 passes, because that 0x80 is a trail.
    if (lead > 0x80) ++i;
  }
  return true;
}

bool FitsGb2312(std::string_view gbkBytes) {
  for (std::size_t i = 0; i < gbkBytes.size(); ++i) {
    const auto lead = static_cast<unsigned char>(gbkBytes[i]);
    if (lead < 0x80) continue;
    // A lead byte at the very end, with no trail after it, fails.
    if (i + 1 >= gbkBytes.size() || !IsGb2312Cell(lead, static_cast<unsigned char>(gbkBytes[i + 1]))) return false;
    ++i;
  }
  return true;
}

TEncodedText EncodeByContent(std::string_view utf8) {
  if (std::optional<std::string> gbk = TryConvert(Kind::Gbk, utf8); gbk && FitsGbk(*gbk)) {
    // Converted bytes that are all below 0x80 pass both checks and are labelled GB2312.
    return TEncodedText{FitsGb2312(*gbk) ? "GB2312" : "GBK", std::move(*gbk)};
  }
  // Reached when conversion failed or produced the 0x80 byte; the UTF-8 is sent as it is.
  return TEncodedText{"UTF-8", std::string(utf8)};
}

TEncodedText EncodeWithPreferredCharset(std::string_view utf8, std::string_view preferred) {
  // A campaign gives every row the same subject, name and (without the
  // address token) the same body: the last few conversions of this thread
  // are kept, since converting costs more than writing the message.
  struct Remembered {
    std::string utf8;
    std::string preferred;
    TEncodedText encoded;
  };
  constexpr std::size_t kRemembered = 8;
  // The ring is per thread, so threads never share it. The key is the exact bytes of both
  // arguments, so "GBK" and "gbk" take separate slots.
  thread_local std::vector<Remembered> remembered;
  thread_local std::size_t next = 0;
  for (const Remembered& r : remembered) {
    if (r.utf8 == utf8 && r.preferred == preferred) return r.encoded;
  }
  std::optional<TEncodedText> chosen = TryPreferred(utf8, preferred);
  TEncodedText encoded = chosen ? std::move(*chosen) : EncodeByContent(utf8);
  Remembered entry{std::string(utf8), std::string(preferred), encoded};
  // The first eight results fill the vector; after that, next cycles from 0 to 7 and replaces the
  // oldest entry.
  if (remembered.size() < kRemembered) {
    remembered.push_back(std::move(entry));
  } else {
    remembered[next] = std::move(entry);
    next = (next + 1) % kRemembered;
  }
  return encoded;
}

std::string ChooseTransferEncoding(std::string_view bytes) {
  constexpr std::size_t kMaxLine = 998;
  const auto eightBit = static_cast<std::size_t>(
      std::count_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
  bool longLine = false;
  // Lines split at LF, and the scan stops at the first line found too long.
  for (std::size_t start = 0; start < bytes.size() && !longLine;) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    // A lone CR breaks a line too, but only a line that is long already
    // needs the closer look.
    if (end - start > kMaxLine) {
      std::string_view line = bytes.substr(start, end - start);
      // A CR before the LF does not count. Pieces between lone CRs are measured separately, so a
      // 1200-byte line with a CR at byte 600 is not long.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::size_t piece = 0;
      for (const char c : line) {
        piece = c == '\r' ? 0 : piece + 1;
        if (piece > kMaxLine) longLine = true;
      }
    }
    start = end + 1;
  }
  const bool nul = bytes.find('\0') != std::string_view::npos;
  // Otherwise quoted-printable is chosen while at most one byte in eight is 8-bit: 1000 bytes with
  // 125 such bytes give quoted-printable, and with 126 they give base64. Text that fails 7bit only
  // because of a NUL or a long line has no 8-bit bytes, so it gets quoted-printable. Empty input
  // gives 7bit.
  if (eightBit == 0 && !nul && !longLine) return "7bit";
  // Quoted-printable triples every 8-bit byte: it reads better than base64
  // only while such bytes are few.
  return eightBit * 8 <= bytes.size() ? "quoted-printable" : "base64";
}

}  // namespace mail
