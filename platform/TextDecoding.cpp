#include "platform/TextDecoding.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle OpenIconv(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw CodePageError(std::string("No converter from ") + from + " to " + to);
  }
  return IconvHandle(cd);
}

bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// Length of the UTF-8 sequence that starts at `data[0]`, or 0 when it is not
// well-formed.
size_t Utf8SequenceLength(const unsigned char* data, size_t left) {
  const unsigned char lead = data[0];
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char min = 0x80;
  unsigned char max = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) min = 0xA0;
    if (lead == 0xED) max = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) min = 0x90;
    if (lead == 0xF4) max = 0x8F;
  } else {
    return 0;
  }
  if (left < length) return 0;
  if (data[1] < min || data[1] > max) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((data[i] & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Runs the bytes through iconv into UTF-8, handing each converted piece to
// `put`. At a byte that does not fit (or a sequence cut off at the end),
// `misfit()` says whether to step over it and go on; false when it stopped.
template <class Put, class Misfit>
bool ConvertToUtf8(std::string_view bytes, const char* encoding, Put&& put, Misfit&& misfit) {
  IconvHandle cd = OpenIconv("UTF-8", encoding);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buffer[1 << 14];
  while (inLeft > 0) {
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    const size_t rc = iconv(static_cast<iconv_t>(cd.get()), &in, &inLeft, &out, &outLeft);
    put(std::string_view(buffer, static_cast<size_t>(out - buffer)));
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    if (!misfit()) return false;
    ++in;
    --inLeft;
  }
  return true;
}

// Decodes with iconv; a byte that does not fit becomes U+FFFD, and its
// line is counted once.
DecodedText Decode(std::string_view bytes, const std::string& encoding) {
  DecodedText text{{}, encoding, false, 0};
  text.utf8.reserve(bytes.size() + bytes.size() / 2);
  size_t counted = 0;  // text before this has had its line breaks counted
  size_t line = 0;
  size_t lastRepairedLine = 0;
  ConvertToUtf8(
      bytes, encoding.c_str(), [&text](std::string_view piece) { text.utf8 += piece; },
      [&] {
        line += static_cast<size_t>(std::count(text.utf8.begin() + static_cast<std::ptrdiff_t>(counted), text.utf8.end(), '\n'));
        counted = text.utf8.size();
        if (!text.repaired || line != lastRepairedLine) ++text.repairedLines;
        lastRepairedLine = line;
        text.utf8 += kReplacement;
        text.repaired = true;
        return true;
      });
  return text;
}

// UTF-8 with bytes that fit no sequence, repaired by the same rule that
// judged it: iconv's own idea of UTF-8 lets some sequences through that are
// not (a surrogate, a code point past U+10FFFF), and the text must come out
// well-formed.
DecodedText RepairUtf8(std::string_view bytes) {
  DecodedText text{{}, "UTF-8", false, 0};
  text.utf8.reserve(bytes.size() + bytes.size() / 2);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t line = 0;
  size_t lastRepairedLine = 0;
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = data[i] < 0x80 ? 1 : Utf8SequenceLength(data + i, bytes.size() - i);
    if (length > 0) {
      text.utf8.append(bytes.substr(i, length));
      if (data[i] == '\n') ++line;
      i += length;
      continue;
    }
    if (!text.repaired || line != lastRepairedLine) ++text.repairedLines;
    lastRepairedLine = line;
    text.utf8 += kReplacement;
    text.repaired = true;
    ++i;
  }
  return text;
}

// Whether the valid sequences beyond ASCII outnumber the bytes that fit no
// sequence at least `ratio` to one.
bool MostlyValid(size_t valid, size_t invalid, size_t ratio) { return valid > 0 && valid >= ratio * invalid; }

// The share of a text that is not valid UTF-8: a few bad bytes in much
// good UTF-8 (a Latin-1 name pasted into a UTF-8 file) leave it UTF-8.
bool MostlyUtf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t valid = 0;
  size_t invalid = 0;
  for (size_t i = 0; i < bytes.size();) {
    if (data[i] < 0x80) {
      ++i;
      continue;
    }
    const size_t length = Utf8SequenceLength(data + i, bytes.size() - i);
    if (length == 0) {
      ++invalid;
      ++i;
    } else {
      ++valid;
      i += length;
    }
  }
  return MostlyValid(valid, invalid, 2);
}

// The same for a double-byte code page: a GBK file with one bad pair is
// still GBK, not the single-byte encoding that happens to take every byte.
bool MostlyIn(std::string_view bytes, const char* encoding) {
  size_t valid = 0;
  size_t invalid = 0;
  ConvertToUtf8(
      bytes, encoding,
      [&valid](std::string_view piece) {
        for (const char c : piece) valid += static_cast<unsigned char>(c) >= 0xC0;
      },
      [&invalid] {
        ++invalid;
        return true;
      });
  return MostlyValid(valid, invalid, 4);
}

bool ValidIn(std::string_view bytes, const char* encoding) {
  return ConvertToUtf8(
      bytes, encoding, [](std::string_view) {}, [] { return false; });
}

std::string UchardetGuess(std::string_view bytes) {
  uchardet_t detector = uchardet_new();
  uchardet_handle_data(detector, bytes.data(), bytes.size());
  uchardet_data_end(detector);
  std::string guess = uchardet_get_charset(detector);
  uchardet_delete(detector);
  return guess;
}

bool IsDoubleByteGuess(const std::string& guess) {
  for (const char* name : {"GB18030", "BIG5", "SHIFT_JIS", "EUC-JP", "EUC-KR", "EUC-TW", "UHC", "CP949"}) {
    if (guess == name) return true;
  }
  return false;
}

// The code page already reads what GB18030 names for a Simplified Chinese
// file: keep the name the program knows it by.
bool SameAsCodePage(const std::string& guess, const CodePage& codePage) {
  return guess == codePage.IconvName() || (guess == "GB18030" && codePage.kind() == CodePage::Kind::Gbk);
}

// Every double-byte code page has lead bytes from 0x81.
bool IsDoubleByte(const CodePage& codePage) { return codePage.IsLeadByte(0x81); }

bool IconvKnows(const std::string& name) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  const size_t size = bytes.size();
  while (i < size) {
    // ASCII runs, eight bytes at a time.
    while (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= size) break;
    const size_t length = Utf8SequenceLength(data + i, size - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string RepairedUtf8(std::string_view bytes) { return RepairUtf8(bytes).utf8; }

std::string DetectEncoding(std::string_view bytes, const CodePage& codePage) {
  if (StartsWith(bytes, kUtf8Bom)) return "UTF-8";
  if (StartsWith(bytes, kUtf16LeBom)) return "UTF-16LE";
  if (StartsWith(bytes, kUtf16BeBom)) return "UTF-16BE";
  if (IsValidUtf8(bytes) || MostlyUtf8(bytes)) return "UTF-8";
  const std::string guess = UchardetGuess(bytes);
  if (guess.empty() || SameAsCodePage(guess, codePage) || !IconvKnows(guess)) return codePage.IconvName();
  if (IsDoubleByteGuess(guess)) return guess;
  if (!ValidIn(bytes, codePage.IconvName()) && ValidIn(bytes, guess.c_str()) &&
      !(IsDoubleByte(codePage) && MostlyIn(bytes, codePage.IconvName()))) {
    return guess;
  }
  return codePage.IconvName();
}

DecodedText DecodeText(std::string_view bytes, const CodePage& codePage) {
  const std::string encoding = DetectEncoding(bytes, codePage);
  if (StartsWith(bytes, kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  if (StartsWith(bytes, kUtf16LeBom) || StartsWith(bytes, kUtf16BeBom)) bytes.remove_prefix(2);
  if (encoding == "UTF-8") {
    if (IsValidUtf8(bytes)) return {std::string(bytes), encoding, false, 0};
    return RepairUtf8(bytes);
  }
  return Decode(bytes, encoding);
}

std::string FileTextToCodePage(std::string_view bytes, const CodePage& codePage) {
  const DecodedText text = DecodeText(bytes, codePage);
  try {
    return codePage.FromUtf8(text.utf8);
  } catch (const CodePageError&) {
    // Name the first character that does not fit, so the user can find it.
    CodePageEncoder encoder(codePage);
    const auto* data = reinterpret_cast<const unsigned char*>(text.utf8.data());
    size_t i = 0;
    std::string ignored;
    while (i < text.utf8.size()) {
      const size_t length = std::max<size_t>(1, Utf8SequenceLength(data + i, text.utf8.size() - i));
      const std::string_view character(text.utf8.data() + i, length);
      if (!encoder.Append(character, ignored)) {
        throw CodePageError("文件中的字符“" + std::string(character) + "”无法用本机的代码页 " +
                            codePage.IconvName() + " 表示");
      }
      i += length;
    }
    throw;
  }
}

CodePageEncoder::CodePageEncoder(const CodePage& codePage)
    : cd_(OpenIconv(codePage.IconvName(), "UTF-8").release()) {}

CodePageEncoder::~CodePageEncoder() { iconv_close(static_cast<iconv_t>(cd_)); }

bool CodePageEncoder::Append(std::string_view utf8, std::string& out) {
  bool fits = true;
  size_t ascii = 0;
  while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
  out.append(utf8.data(), ascii);
  if (ascii == utf8.size()) return true;
  char* in = const_cast<char*>(utf8.data()) + ascii;
  size_t inLeft = utf8.size() - ascii;
  char buffer[1024];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t rc = iconv(static_cast<iconv_t>(cd_), &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    fits = false;
    out += '?';
    const size_t length =
        Utf8SequenceLength(reinterpret_cast<const unsigned char*>(in), inLeft);
    const size_t skip = std::max<size_t>(1, length);
    in += skip;
    inLeft -= skip;
  }
  iconv(static_cast<iconv_t>(cd_), nullptr, nullptr, nullptr, nullptr);
  return fits;
}

}  // namespace platform
