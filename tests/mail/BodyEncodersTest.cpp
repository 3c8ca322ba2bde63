/*
 * Tests the body encoders (base64 lines written through a StringSink, quoted-printable line
 * splitting, uuencode and xxencode blocks, and BinHex 4.0) in two ways. Output is compared with
 * known lines, and it is also decoded back with small helpers defined here. Base64Lines splits
 * sink output at CR LF, and DecodeQuotedPrintable undoes the soft breaks and =XX escapes.
 * BinHexDecoder undoes the six-bit text and the 0x90 run step, then hands out the stream field by
 * field through Take and Number, which must be called in stream order. Helpers report faults
 * through non-fatal gtest expectations and carry on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "mail/Base64.h"
#include "mail/BodyEncoders.h"
#include "mail/LineSink.h"

namespace {

using Lines = std::vector<std::string>;

// Lets bytes above 0x7F be written as plain numbers; each value is narrowed to char.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Gives count consecutive byte values from first, so Range(0, 256) holds every byte once and
// Range(200, 45) holds 200 through 244.
std::string Range(int first, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(first + i));
  return out;
}

// Handles only upper-case hex digits, which is all the encoder writes.
int HexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// Reverses the quoted-printable lines of one input line.
std::string DecodeQuotedPrintable(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) {
    bool soft = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '=') {
        out.push_back(line[i]);
      } else if (i + 1 == line.size()) {
        // A final '=' is a soft break: it joins this line to the next and adds no byte.
        soft = true;
      } else {
        // Otherwise '=' starts an escape whose two hex digits give one byte, e.g. "=3D" gives
        // 3*16+13 = 61, the '=' itself.
        out.push_back(static_cast<char>(HexValue(line[i + 1]) * 16 + HexValue(line[i + 2])));
        i += 2;
      }
    }
    // All lines come from one input line, so every line but the last must end in a soft break and
    // the last must not.
    EXPECT_EQ(soft, &line != &lines.back()) << "only the last output line lacks a soft break";
  }
  return out;
}

// ---- base64 body lines

// The lines a message carries: base64 written through a sink, one a line.
Lines Base64Lines(std::string_view bytes) {
  mail::StringSink sink;
  mail::WriteAsBase64(sink, bytes);
  const std::string text = sink.Take();
  Lines lines;
  // Text that does not end in CR LF fails the check, and its tail is not returned.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
    // Without this stop, npos + 2 would wrap to 1 and the walk would restart near the beginning.
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// 57 input bytes encode to exactly 76 characters (57 / 3 * 4), so every full line holds 57 bytes.
// For example, 116 bytes split as 57, 57 and 2, and the last 2 bytes pad out to one 4-character
// group.
TEST(Base64LinesTest, CutsEvery57InputBytesAndRoundTrips) {
  struct Case {
    const char* name;
    std::size_t size;
    Lines shapes;  // expected line lengths as strings of '*'
  };
  const Case cases[] = {
      {"empty", 0, {}},
      {"one byte", 1, {"****"}},
      {"one full line", 57, {std::string(76, '*')}},
      {"one byte over", 58, {std::string(76, '*'), "****"}},
      {"two lines and a half group", 116, {std::string(76, '*'), std::string(76, '*'), "****"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data;
    // Stepping by 37 spreads the values over the whole byte range, so the data is not just text.
    for (std::size_t i = 0; i < c.size; ++i) data.push_back(static_cast<char>(i * 37 + 11));
    const Lines lines = Base64Lines(data);
    ASSERT_EQ(lines.size(), c.shapes.size());
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].size(), c.shapes[i].size());
      // Encoded in one piece and cut, each line is its own 57 bytes' base64.
      EXPECT_EQ(lines[i], mail::EncodeBase64(std::string_view(data).substr(i * 57, 57)));
      joined += lines[i];
    }
    // The lines joined without breaks must decode to the original data.
    EXPECT_EQ(mail::DecodeBase64(joined), data);
  }
}

TEST(Base64LinesTest, PadsTheLastGroup) {
  EXPECT_EQ(Base64Lines("a"), Lines{"YQ=="});
  EXPECT_EQ(Base64Lines("ab"), Lines{"YWI="});
  EXPECT_EQ(Base64Lines("abc"), Lines{"YWJj"});
}

// ---- quoted-printable

TEST(QuotedPrintableTest, EncodesByteClasses) {
  struct Case {
    const char* name;
    std::string input;
    Lines expected;
  };
  // Rules shown: '=' and bytes outside printable ASCII become =XX in upper-case hex. A full stop
  // is encoded only at the start of a line. A blank or tab is kept inside the line but encoded
  // when it is the last character.
  const Case cases[] = {
      {"empty line stays one empty line", "", {""}},
      {"printable text unchanged", "Hello, World!~", {"Hello, World!~"}},
      {"equals sign encoded", "a=b", {"a=3Db"}},
      {"leading full stop", ".hidden", {"=2Ehidden"}},
      {"full stop elsewhere stays", "a.b.", {"a.b."}},
      {"inner blank and tab stay", "a b\tc", {"a b\tc"}},
      {"trailing blank encoded", "end ", {"end=20"}},
      {"trailing tab encoded", "end\t", {"end=09"}},
      {"lone blank", " ", {"=20"}},
      {"eight-bit bytes upper-case hex", Bytes({0xD5, 0xC5, 'x', 0x7F}), {"=D5=C5x=7F"}},
      {"control bytes", Bytes({0x00, 0x0D, 0x0A}), {"=00=0D=0A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mail::EncodeQuotedPrintableLine(c.input), c.expected);
  }
}

TEST(QuotedPrintableTest, SoftBreaksBeforeColumn74) {
  struct Case {
    const char* name;
    std::string input;
    Lines expected;
  };
  // A line holds up to 73 characters. A 74th forces a break after 70 characters, so the line with
  // its '=' marker has 71 and the rest moves on. An escape such as =FF is never split, and a full
  // stop that lands first on the new line gets encoded as =2E.
  const std::string a73(73, 'a');
  const Case cases[] = {
      {"73 characters fit", a73, {a73}},
      {"74th character breaks at 71", a73 + "b", {std::string(70, 'a') + "=", "aaab"}},
      {"encoded byte moves whole", std::string(70, 'a') + Bytes({0xFF, 0xFE}),
       {std::string(70, 'a') + "=", "=FF=FE"}},
      {"a full stop moved to the front is encoded", std::string(70, 'a') + ".bcd",
       {std::string(70, 'a') + "=", "=2Ebcd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mail::EncodeQuotedPrintableLine(c.input), c.expected);
  }
}

// Over many lines with full stops, blanks and 8-bit bytes everywhere: no
// output line starts with ".", none reaches 77 characters, and decoding
// gives the input back.
TEST(QuotedPrintableTest, NoLineStartsWithAFullStopAndDecodingRoundTrips) {
  // The fixed seed gives the same 2000 inputs on every run.
  std::mt19937 engine(7);
  // Five of the seventeen characters are full stops, so many fall right after a soft break.
  const std::string alphabet = std::string("..... \t=abcXYZ") + Bytes({0x80, 0xB0, 0xFF});
  for (int round = 0; round < 2000; ++round) {
    std::string input;
    const int size = static_cast<int>(engine() % 300);
    for (int i = 0; i < size; ++i) input.push_back(alphabet[engine() % alphabet.size()]);
    const Lines lines = mail::EncodeQuotedPrintableLine(input);
    for (const std::string& line : lines) {
      ASSERT_FALSE(!line.empty() && line.front() == '.') << "input: " << input;
      // 76 is the longest allowed line, counting the soft-break '='.
      ASSERT_LE(line.size(), 76U);
    }
    ASSERT_EQ(DecodeQuotedPrintable(lines), input);
  }
}

// ---- uuencode and xxencode

TEST(UuXxEncodeTest, KnownLines) {
  struct Case {
    const char* name;
    mail::TLineCodec codec;
    std::string data;
    std::string dataLine;
  };
  // A block is "begin 660" with the name, then one line per data chunk whose first character
  // encodes its byte count, then a zero-count line, then "end".
  const Case cases[] = {
      {"uu three bytes", mail::TLineCodec::uue, "Cat", "#0V%T"},
      {"uu one byte filled with backquotes", mail::TLineCodec::uue, "A", "!00``"},
      {"uu 14 bytes: the length character is a full stop", mail::TLineCodec::uue, Range(0, 14),
       ".``$\"`P0%!@<(\"0H+#`T`"},
      {"uu full line", mail::TLineCodec::uue, Range(200, 45),
       "MR,G*R\\S-SL_0T=+3U-76U]C9VMO<W=[?X.'BX^3EYN?HZ>KK[.WN[_#Q\\O/T"},
      {"xx three bytes", mail::TLineCodec::xxe, "Cat", "1Eq3o"},
      {"xx one byte filled with plus signs", mail::TLineCodec::xxe, "A", "-EE++"},
      {"xx 14 bytes", mail::TLineCodec::xxe, Range(0, 14), "C++20+kE3-UQ60Ec91+o+"},
      {"xx full line", mail::TLineCodec::xxe, Range(200, 45),
       "hmAb8mwnBngzEoR9HpBLKpxXNqhjQrRvTsC5WsyHZtiTcuSffvCrivz1lwjDo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The zero-count line is just the alphabet's first character, which stands for zero.
    const std::string fill(1, mail::LineCodecAlphabet(c.codec)[0]);
    EXPECT_EQ(mail::EncodeUuXxLines(c.codec, "f.bin", c.data), (Lines{"begin 660 f.bin", c.dataLine, fill, "end"}));
  }
}

TEST(UuXxEncodeTest, CutsDataInto45ByteLines) {
  // 100 bytes split into 45, 45 and 10, giving begin, three data lines, the zero-count line and
  // end.
  const Lines lines = mail::EncodeUuXxLines(mail::TLineCodec::uue, "x", std::string(100, 'z'));
  ASSERT_EQ(lines.size(), 6U);
  EXPECT_EQ(lines[1].front(), 'M');  // 45
  EXPECT_EQ(lines[2].front(), 'M');
  EXPECT_EQ(lines[3].front(), '*');  // 10
  // 10 bytes pad to 12, which is 4 groups of 4 characters, plus the length character: 17 in all.
  EXPECT_EQ(lines[3].size(), 1U + 16U);
  // Empty data still gets the zero-count line, here '+', the first character of the xx alphabet.
  EXPECT_EQ(mail::EncodeUuXxLines(mail::TLineCodec::xxe, "x", ""), (Lines{"begin 660 x", "+", "end"}));
}

// Index 14 of the uu alphabet is '.', so a 14-byte uu line begins with a full stop, as in the
// known cases above; the xx alphabet has no full stop at all.
TEST(UuXxEncodeTest, XxAlphabetHoldsNoFullStop) {
  EXPECT_EQ(mail::LineCodecAlphabet(mail::TLineCodec::xxe).find('.'), std::string_view::npos);
  EXPECT_EQ(mail::LineCodecAlphabet(mail::TLineCodec::uue)[14], '.');
}

// ---- BinHex 4.0

class BinHexDecoder {
 public:
  // Checks the fixed first line and the 64-character line limit, joins the remaining lines, strips
  // the ':' at each end, then decodes the six-bit text and expands the runs.
  explicit BinHexDecoder(const Lines& lines) {
    EXPECT_EQ(lines.front(), "(This file must be converted with BinHex 4.0)");
    std::string text;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), 64U);
      text += lines[i];
    }
    EXPECT_EQ(text.front(), ':');
    EXPECT_EQ(text.back(), ':');
    stream_ = ExpandRuns(SixBitDecode(text.substr(1, text.size() - 2)));
  }

  // Reads n bytes at the cursor and moves the cursor n forward; reading past the stream fails the
  // check.
  std::string Take(std::size_t n) {
    EXPECT_LE(at_ + n, stream_.size());
    std::string out = stream_.substr(at_, n);
    at_ += n;
    return out;
  }
  // Reads n bytes as a big-endian unsigned number, e.g. bytes 0x01 0x02 give 258.
  std::uint32_t Number(std::size_t n) {
    std::uint32_t value = 0;
    for (char c : Take(n)) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
  }
  bool AtEnd() const { return at_ == stream_.size(); }
  const std::string& Stream() const { return stream_; }

 private:
  // Each character adds six bits, taken from its index in BinHexAlphabet. Once eight or more bits
  // are held, the top eight form a byte, so four characters give three bytes. Fewer than eight
  // leftover bits at the end are dropped.
  static std::string SixBitDecode(const std::string& text) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
      const std::size_t value = mail::BinHexAlphabet.find(c);
      EXPECT_NE(value, std::string_view::npos) << c;
      bits = (bits << 6) | static_cast<unsigned>(value);
      count += 6;
      if (count >= 8) {
        count -= 8;
        out.push_back(static_cast<char>((bits >> count) & 0xFF));
      }
    }
    return out;
  }
  // 0x90 marks a run. 0x90 0x00 stands for a literal 0x90, and 0x90 n repeats the byte already
  // written so that it appears n times in all, e.g. 'A' 0x90 0x04 gives "AAAA".
  static std::string ExpandRuns(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (static_cast<unsigned char>(in[i]) != 0x90) {
        out.push_back(in[i]);
      } else if (in[i + 1] == 0) {
        out.push_back(static_cast<char>(0x90));
        ++i;
      } else {
        out.append(static_cast<unsigned char>(in[i + 1]) - 1, out.back());
        ++i;
      }
    }
    return out;
  }
  std::string stream_;
  std::size_t at_ = 0;
};

TEST(BinHexTest, CrcIsTheCcittCheckValue) {
  // An empty input gives 0, so the CRC starts from zero.
  EXPECT_EQ(mail::BinHexCrc("123456789"), 0x31C3);
  EXPECT_EQ(mail::BinHexCrc(""), 0);
}

TEST(BinHexTest, DecodesBackToHeaderAndData) {
  struct Case {
    const char* name;
    std::string fileName;
    std::string data;
  };
  const Case cases[] = {
      {"text", "notes.txt", "Hello, BinHex!\r\n"},
      {"runs and run markers", "runs.bin", std::string(300, 'A') + Bytes({0x90, 0x90, 0x90, 0x00, 0x00}) + "xyz"},
      {"every byte", "all.bin", Range(0, 256)},
      {"empty", "empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinHexDecoder in(mail::EncodeBinHex40Lines(c.fileName, c.data));
    // The stream is read in order: name length, name, 1 + 8 + 2 bytes skipped, data length, a
    // second length that must be zero, header CRC, data, data CRC, and two final zero bytes.
    const std::size_t nameLength = in.Number(1);
    EXPECT_EQ(in.Take(nameLength), c.fileName);
    in.Take(1 + 8 + 2);
    EXPECT_EQ(in.Number(4), c.data.size());
    EXPECT_EQ(in.Number(4), 0U);
    // The header CRC covers every byte before it, e.g. for "notes.txt" that is 1 + 9 + 1 + 8 + 2 +
    // 8 = 29 bytes.
    const std::string header = in.Stream().substr(0, 1 + nameLength + 1 + 8 + 2 + 8);
    EXPECT_EQ(in.Number(2), mail::BinHexCrc(header));
    EXPECT_EQ(in.Take(c.data.size()), c.data);
    EXPECT_EQ(in.Number(2), mail::BinHexCrc(c.data));
    EXPECT_EQ(in.Number(2), 0U);
    EXPECT_TRUE(in.AtEnd());
  }
}

TEST(BinHexTest, LongNamesAreCutTo63Bytes) {
  BinHexDecoder in(mail::EncodeBinHex40Lines(std::string(80, 'n'), "x"));
  // The length byte stops at 63, so the 80-byte name is cut.
  EXPECT_EQ(in.Number(1), 63U);
}

}  // namespace
