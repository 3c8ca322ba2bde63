#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// Quoted-printable output lines for one input line, with soft line breaks
// before 74 columns. A "." never starts an output line: it is written as
// "=2E" there, also when a soft break moves it to the front.
std::vector<std::string> EncodeQuotedPrintableLine(std::string_view line);
// The same, appended to out, so that a caller can reuse one vector.
void AppendQuotedPrintableLines(std::string_view line, std::vector<std::string>& out);

// The two 3-to-4 line codecs of attachments in plain-text messages.
enum class TLineCodec { uue, xxe };

// "begin 660 <name>", data lines of up to 45 bytes, the fill line, "end".
// Lines come back as the codec makes them; a uuencoded line of 14 bytes
// starts with "." and must be stuffed on the way out like any other line.
std::vector<std::string> EncodeUuXxLines(TLineCodec codec, std::string_view fileName, std::string_view data);
// The codec's alphabet: character n encodes the 6-bit value n.
std::string_view LineCodecAlphabet(TLineCodec codec);

// BinHex 4.0 (RFC 1741): the notice line, then ":" data ":" in lines of
// 64 characters. Data fork only; the name is cut to 63 bytes.
std::vector<std::string> EncodeBinHex40Lines(std::string_view fileName, std::string_view data);
// The CRC of BinHex: CCITT polynomial 0x1021, start value 0.
std::uint16_t BinHexCrc(std::string_view bytes, std::uint16_t crc = 0);
// The 64 characters of BinHex's 6-bit code.
extern const std::string_view BinHexAlphabet;

}  // namespace mail
