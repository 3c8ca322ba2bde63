#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/LocaleId.h"

namespace platform {

// A text could not be converted: a character the code page cannot hold, or
// bytes that are not valid in the source encoding. Nothing is dropped silently.
class CodePageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The ANSI code page: the one byte encoding of every text behind the GUI.
// Fixed at start-up from the locale's language so that the bytes always
// match the charset that encoded words name.
class CodePage {
 public:
  enum class Kind { Gbk, Big5, ShiftJis, EucKr, Koi8R, Windows1251, Latin1 };

  static const CodePage& Get(Kind kind);
  static const CodePage& ForLanguage(LocaleId language);

  Kind kind() const { return kind_; }
  // The iconv name ("CP936", ...).
  const char* IconvName() const { return iconvName_; }
  // A byte that starts a double-byte character.
  bool IsLeadByte(unsigned char byte) const;

  // UTF-8 to the code page; throws CodePageError for a character the code
  // page cannot hold.
  std::string FromUtf8(std::string_view utf8) const;
  // The code page to UTF-8; throws CodePageError for invalid bytes.
  std::string ToUtf8(std::string_view bytes) const;
  // As ToUtf8, but a byte sequence that is not valid becomes U+FFFD, for
  // showing outside bytes (a file, a database field) without failing.
  std::string ToUtf8Lenient(std::string_view bytes) const;

 private:
  CodePage(Kind kind, const char* iconvName) : kind_(kind), iconvName_(iconvName) {}
  Kind kind_;
  const char* iconvName_;
};

}  // namespace platform
