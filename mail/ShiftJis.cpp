#include "mail/ShiftJis.h"

#include <cstdint>

namespace mail {

namespace {

// JIS X 0208 codes of the full-width forms of the half-width katakana
// 0xA1 to 0xDF, in order.
constexpr std::uint16_t kFullWidthKana[63] = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523,  // 。「」、・ヲァィ
    0x2525, 0x2527, 0x2529, 0x2563, 0x2565, 0x2567, 0x2543, 0x213C,  // ゥェォャュョッー
    0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D, 0x252F,  // アイウエオカキク
    0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F,  // ケコサシスセソタ
    0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D,  // チツテトナニヌネ
    0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E, 0x255F,  // ノハヒフヘホマミ
    0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569, 0x256A,  // ムメモヤユヨラリ
    0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,          // ルレロワン゛゜
};

constexpr unsigned char kVoicedMark = 0xDE;
constexpr unsigned char kSemiVoicedMark = 0xDF;

bool IsHalfWidthKana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }
bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// ウ, カ to ト, and ハ to ホ take the voiced mark; ハ to ホ also the
// semi-voiced one. Their combined forms follow them in JIS X 0208.
int MarkOffset(unsigned char kana, unsigned char mark) {
  const bool haRow = kana >= 0xCA && kana <= 0xCE;
  if (mark == kVoicedMark && (kana == 0xB3 || (kana >= 0xB6 && kana <= 0xC4) || haRow)) {
    return kana == 0xB3 ? 0x4E : 1;  // ヴ (0x2574) lies apart from ウ (0x2526)
  }
  if (mark == kSemiVoicedMark && haRow) return 2;
  return 0;
}

class Iso2022JpWriter {
 public:
  void Ascii(char c) {
    if (doubleByte_) {
      out_ += "\x1B(B";
      doubleByte_ = false;
    }
    out_ += c;
  }

  void Jis(std::uint16_t code) {
    if (!doubleByte_) {
      out_ += "\x1B$B";
      doubleByte_ = true;
    }
    out_ += static_cast<char>(code >> 8);
    out_ += static_cast<char>(code & 0xFF);
  }

  std::string Finish() {
    if (doubleByte_) out_ += "\x1B(B";
    return std::move(out_);
  }

 private:
  std::string out_;
  bool doubleByte_ = false;
};

// The standard Shift_JIS arithmetic; 0 for the user-defined area beyond
// row 94, which JIS X 0208 does not hold.
std::uint16_t JisFromShiftJis(unsigned char lead, unsigned char trail) {
  if (lead >= 0xF0) return 0;
  const int adjust = trail < 0x9F ? 1 : 0;
  const int rowOffset = lead < 0xA0 ? 0x70 : 0xB0;
  const int cellOffset = adjust ? (trail > 0x7F ? 0x20 : 0x1F) : 0x7E;
  const int row = ((lead - rowOffset) << 1) - adjust;
  const int cell = trail - cellOffset;
  return static_cast<std::uint16_t>((row << 8) | cell);
}

}  // namespace

std::string ShiftJisToIso2022Jp(std::string_view text) {
  Iso2022JpWriter writer;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (b < 0x80) {
      writer.Ascii(text[i]);
      i += 1;
    } else if (IsHalfWidthKana(b)) {
      const int offset = next != 0 ? MarkOffset(b, next) : 0;
      writer.Jis(static_cast<std::uint16_t>(kFullWidthKana[b - 0xA1] + offset));
      i += offset != 0 ? 2 : 1;
    } else if (IsLeadByte(b) && i + 1 < text.size() && IsTrailByte(next)) {
      const std::uint16_t code = JisFromShiftJis(b, next);
      if (code != 0) writer.Jis(code);
      i += 2;
    } else {
      i += 1;  // no valid character starts here
    }
  }
  return writer.Finish();
}

}  // namespace mail
