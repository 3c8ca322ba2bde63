#pragma once
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace platform {

// A file's text as Unicode (UTF-8), with the encoding it was read in.
struct DecodedText {
  std::string utf8;
  // The iconv name of the encoding the bytes were read in ("UTF-8",
  // "UTF-16LE", "CP936", ...).
  std::string encoding;
  // Bytes that were not valid in that encoding became U+FFFD.
  bool repaired = false;
  // The lines (ended by LF) that hold such a U+FFFD.
  size_t repairedLines = 0;
};

// The encoding of a file's bytes, as an iconv name. A byte order mark
// decides; else text that is UTF-8 is UTF-8, even with a few bytes that are
// not (a name pasted from elsewhere): its valid multibyte sequences
// outnumber the bad bytes at least two to one, which text in a double-byte
// code page almost never does by chance; else libuchardet's guess when it
// names a double-byte encoding (its guesses of single-byte encodings are
// unreliable on the short files users keep), or when the bytes are not
// valid in the code page and not even mostly so; else the code page.
std::string DetectEncoding(std::string_view bytes, const CodePage& codePage);

// The bytes decoded to UTF-8 in the detected encoding, without the byte
// order mark. Never throws for bad bytes: they become U+FFFD and `repaired`
// is set.
DecodedText DecodeText(std::string_view bytes, const CodePage& codePage);

// The text of a file the user opens, as code page bytes: for body files and
// any other text that goes into a widget whole. A character the code page
// cannot hold throws CodePageError naming it, in Chinese; nothing is
// dropped.
std::string FileTextToCodePage(std::string_view bytes, const CodePage& codePage);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// The bytes with each one that fits no UTF-8 sequence replaced by U+FFFD.
std::string RepairedUtf8(std::string_view bytes);

// UTF-8 to the code page, one field at a time, with one converter kept open.
// A character the code page cannot hold becomes "?" and is reported, so the
// caller can tell the user instead of dropping it.
class CodePageEncoder {
 public:
  explicit CodePageEncoder(const CodePage& codePage);
  ~CodePageEncoder();
  CodePageEncoder(const CodePageEncoder&) = delete;
  CodePageEncoder& operator=(const CodePageEncoder&) = delete;

  // Appends the converted text to `out`; false when a character had to be
  // replaced.
  bool Append(std::string_view utf8, std::string& out);

 private:
  void* cd_;
};

}  // namespace platform
