/*
 * Turns body data into lines of text for sending: quoted-printable, uuencode or xxencode blocks,
 * and BinHex 4.0. Each encoder returns lines without line endings, so the caller adds the breaks
 * and any dot stuffing. Quoted-printable works one byte piece at a time and splits a line at the
 * last piece boundary that fits. uu and xx share a 3-to-4 helper over 45-byte chunks. BinHex
 * builds a byte stream with CRCs, run-length codes it, maps it to six-bit characters and cuts it
 * into lines.
 */
#include "mail/BodyEncoders.h"

#include <algorithm>


namespace mail {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Example: byte 0x2E gives "=2E", the form that both the leading-dot rule and the soft-break fix
// use.
void AppendHex(std::string& out, unsigned char byte) {
  out.push_back('=');
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 0x0F]);
}

// Output position counts from 1; a soft break keeps each line under 74.
constexpr std::size_t kLastBreakPosition = 71;
constexpr std::size_t kSoftBreakLength = 74;

void AppendQuotedPrintablePiece(std::string& out, unsigned char byte, bool lastOfLine) {
  const bool printable = byte >= '!' && byte <= '~' && byte != '=';
  if (printable) {
    if (byte == '.' && out.empty()) {
      AppendHex(out, byte);
    } else {
      out.push_back(static_cast<char>(byte));
    }
  } else if ((byte == ' ' || byte == '\t') && !lastOfLine) {
    // Space and tab stay literal only inside the line; as its final byte they are hex-encoded, so
    // no encoded line ends in whitespace.
    out.push_back(static_cast<char>(byte));
  } else {
    AppendHex(out, byte);
  }
}

// 6-bit groups of three bytes; a short last group is filled with the
// alphabet's first character, which decodes to zero bits.
void AppendThreeToFour(std::string& out, std::string_view alphabet, std::string_view group) {
  const auto at = [&](std::size_t i) -> unsigned { return i < group.size() ? static_cast<unsigned char>(group[i]) : 0U; };
  const unsigned bits = (at(0) << 16) | (at(1) << 8) | at(2);
  // A group of n bytes carries its bits in n+1 characters, so a one-byte group gives two data
  // characters and two fill characters.
  const std::size_t used = group.size() + 1;
  for (std::size_t i = 0; i < 4; ++i) {
    out.push_back(i < used ? alphabet[(bits >> (18 - 6 * i)) & 0x3F] : alphabet[0]);
  }
}

constexpr std::string_view kUuAlphabet = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
constexpr std::string_view kXxAlphabet = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kUuXxLineBytes = 45;

}  // namespace

void AppendQuotedPrintableLines(std::string_view line, std::vector<std::string>& out) {
  std::string current;
  current.reserve(kSoftBreakLength + 4);
  // breakPoint is the 1-based start of the latest piece that begins at or before column 71, so a
  // split there never cuts a "=XX" escape.
  std::size_t breakPoint = 1;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const std::size_t position = current.size() + 1;
    if (position <= kLastBreakPosition) breakPoint = position;
    AppendQuotedPrintablePiece(current, static_cast<unsigned char>(line[i]), i + 1 == line.size());
    // At 74 characters, the text from breakPoint on moves to a new line and the kept part ends in
    // "=". For plain letters breakPoint is 71 when the 74th arrives: four characters move, and the
    // kept line is 70 characters plus "=", 71 in all.
    if (current.size() < kSoftBreakLength) continue;
    std::string moved = current.substr(breakPoint - 1);
    current.resize(breakPoint - 1);
    current.push_back('=');
    out.push_back(std::move(current));
    // The moved text now starts a line: a "." there must not stay bare,
    // or the SMTP server would read it as a stuffed or final line.
    if (!moved.empty() && moved.front() == '.') moved.replace(0, 1, "=2E");
    current = std::move(moved);
  }
  // Always pushed, so an empty input line still yields one empty output line.
  out.push_back(std::move(current));
}

std::vector<std::string> EncodeQuotedPrintableLine(std::string_view line) {
  std::vector<std::string> out;
  AppendQuotedPrintableLines(line, out);
  return out;
}

std::string_view LineCodecAlphabet(TLineCodec codec) { return codec == TLineCodec::uue ? kUuAlphabet : kXxAlphabet; }

std::vector<std::string> EncodeUuXxLines(TLineCodec codec, std::string_view fileName, std::string_view data) {
  const std::string_view alphabet = LineCodecAlphabet(codec);
  std::vector<std::string> lines;
  lines.reserve(data.size() / kUuXxLineBytes + 4);
  lines.push_back("begin 660 " + std::string(fileName));
  for (std::size_t start = 0; start < data.size(); start += kUuXxLineBytes) {
    const std::string_view chunk = data.substr(start, kUuXxLineBytes);
    // Each data line starts with the character for its byte count, alphabet[45] for a full chunk,
    // so a full line has 61 characters.
    std::string line(1, alphabet[chunk.size()]);
    for (std::size_t g = 0; g < chunk.size(); g += 3) AppendThreeToFour(line, alphabet, chunk.substr(g, 3));
    lines.push_back(std::move(line));
  }
  // The fill line declares zero bytes; empty data gives only the begin line, this line and end.
  lines.emplace_back(1, alphabet[0]);
  lines.emplace_back("end");
  return lines;
}

const std::string_view BinHexAlphabet = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

std::uint16_t BinHexCrc(std::string_view bytes, std::uint16_t crc) {
  for (const char c : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ (static_cast<unsigned char>(c) << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

namespace {

constexpr unsigned char kRunMarker = 0x90;

// Most significant byte first: 0x1234 with bytes 2 gives 0x12, then 0x34.
void AppendBigEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void AppendWithCrc(std::string& out, std::string_view bytes) {
  out.append(bytes);
  AppendBigEndian(out, BinHexCrc(bytes), 2);
}

// Header, data fork and an empty resource fork, each with its CRC.
std::string BinHexStream(std::string_view fileName, std::string_view data) {
  const std::string_view name = fileName.substr(0, 63);
  std::string header(1, static_cast<char>(name.size()));
  header.append(name);
  header.push_back('\0');                      // version
  header.append("????????", 8);                // type and creator unknown
  header.append(2, '\0');                      // Finder flags
  AppendBigEndian(header, static_cast<std::uint32_t>(data.size()), 4);
  AppendBigEndian(header, 0, 4);               // resource fork length
  std::string stream;
  stream.reserve(header.size() + data.size() + 6);
  AppendWithCrc(stream, header);
  AppendWithCrc(stream, data);
  // The empty resource fork adds only its CRC, two zero bytes, since the CRC of no bytes from
  // start value 0 is 0.
  AppendWithCrc(stream, {});
  return stream;
}

// Runs of three or more equal bytes become byte, 0x90, count; a literal
// 0x90 becomes 0x90, 0.
std::string RunLengthEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    // The marker is never part of a run: each 0x90 is escaped on its own, so four of them give
    // eight bytes.
    if (byte == kRunMarker) {
      out.push_back(static_cast<char>(kRunMarker));
      out.push_back('\0');
      ++i;
      continue;
    }
    // The count includes the first byte and stops at 255 so that it fits one byte, and a run of
    // two is written as two literals. Example: five "A" bytes give "A", 0x90, 5.
    std::size_t run = 1;
    while (i + run < bytes.size() && run < 255 && bytes[i + run] == bytes[i]) ++run;
    out.push_back(static_cast<char>(byte));
    if (run >= 3) {
      out.push_back(static_cast<char>(kRunMarker));
      out.push_back(static_cast<char>(run));
    } else if (run == 2) {
      out.push_back(static_cast<char>(byte));
    }
    i += run;
  }
  return out;
}

// Like base64 but with BinHex's alphabet and no padding: a short last
// group gives only the characters that carry its bits.
std::string SixBitEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() / 3 * 4 + 4);
  for (std::size_t g = 0; g < bytes.size(); g += 3) {
    const std::string_view group = bytes.substr(g, 3);
    const auto at = [&](std::size_t i) -> unsigned { return i < group.size() ? static_cast<unsigned char>(group[i]) : 0U; };
    const unsigned bits = (at(0) << 16) | (at(1) << 8) | at(2);
    // A group of n bytes gives n+1 characters with nothing filled in, so a last group of one byte
    // adds two characters.
    for (std::size_t i = 0; i <= group.size(); ++i) out.push_back(BinHexAlphabet[(bits >> (18 - 6 * i)) & 0x3F]);
  }
  return out;
}

}  // namespace

std::vector<std::string> EncodeBinHex40Lines(std::string_view fileName, std::string_view data) {
  constexpr std::size_t kLineLength = 64;
  // The colons count toward the 64-character lines, so the first and last lines include them.
  const std::string text = ":" + SixBitEncode(RunLengthEncode(BinHexStream(fileName, data))) + ":";
  std::vector<std::string> lines;
  lines.reserve(text.size() / kLineLength + 2);
  lines.emplace_back("(This file must be converted with BinHex 4.0)");
  for (std::size_t start = 0; start < text.size(); start += kLineLength) {
    lines.emplace_back(text.substr(start, kLineLength));
  }
  return lines;
}

}  // namespace mail
