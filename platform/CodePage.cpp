/*
 * Converts text between UTF-8 and a fixed set of code pages through iconv, and classifies lead
 * bytes of the double-byte ones. Get indexes a static table by the Kind value, and ForLanguage
 * picks a Kind from a locale's primary and sub language. Each conversion method returns ASCII-only
 * input unchanged and otherwise calls Convert, which runs iconv in chunks through a fixed stack
 * buffer. The strict methods throw CodePageError at the first sequence that fails, while
 * ToUtf8Lenient writes a replacement and goes on.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace platform {

namespace {

struct IconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};

// Converts with iconv; on a byte sequence that cannot be converted either
// throws or, when a replacement is given, writes it and skips one byte.
std::string Convert(const char* to, const char* from, std::string_view input, const char* replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw CodePageError(std::string("No converter from ") + from + " to " + to);
  }
  // The guard closes the descriptor on every way out, including the throw inside the loop.
  std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser> guard(cd);

  std::string out;
  // Only a capacity guess: a double-byte character can take three bytes in UTF-8, and the string
  // still grows beyond this if needed.
  out.reserve(input.size() * 2 + 8);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // iconv advances in, inLeft and outPtr as it goes, so the next line keeps whatever was
    // produced even when the call stops on an error.
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (rc != static_cast<size_t>(-1)) continue;
    // E2BIG only means the 4096-byte buffer filled up; it has just been appended, so the loop
    // resumes with a fresh buffer.
    if (errno == E2BIG) continue;
    if (replacement == nullptr) {
      // The offset counts bytes already consumed, for example 10 input bytes with 3 left gives
      // byte 7.
      throw CodePageError(std::string("Text cannot be converted from ") + from + " to " + to + " at byte " +
                          std::to_string(input.size() - inLeft));
    }
    out += replacement;
    // Exactly one byte is skipped before iconv resumes, so a bad sequence several bytes long may
    // give several replacements.
    ++in;
    --inLeft;
  }
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  // A call with no input lets a stateful encoding write its closing shift sequence; for the others
  // it writes nothing.
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, static_cast<size_t>(outPtr - buffer));
  return out;
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

const CodePage& CodePage::Get(Kind kind) {
  // Indexed by the enum's value, so the rows must stay in the order of Kind: Latin1, the seventh
  // enumerator, is row 6.
  static const CodePage pages[] = {
      {Kind::Gbk, "CP936"},   {Kind::Big5, "CP950"},    {Kind::ShiftJis, "CP932"},    {Kind::EucKr, "CP949"},
      {Kind::Koi8R, "KOI8-R"}, {Kind::Windows1251, "CP1251"}, {Kind::Latin1, "ISO-8859-1"},
  };
  return pages[static_cast<int>(kind)];
}

const CodePage& CodePage::ForLanguage(LocaleId language) {
  switch (language.primary) {
    case LocaleId::kChinese:
      // Only the simplified sub-language maps to GBK; every other Chinese variant gets Big5.
      return Get(language.sub == LocaleId::kSubChineseSimplified ? Kind::Gbk : Kind::Big5);
    case LocaleId::kJapanese:
      return Get(Kind::ShiftJis);
    case LocaleId::kKorean:
      return Get(Kind::EucKr);
    case LocaleId::kRussian:
      return Get(Kind::Koi8R);
    case LocaleId::kUkrainian:
      return Get(Kind::Windows1251);
    default:
      return Get(Kind::Latin1);
  }
}

bool CodePage::IsLeadByte(unsigned char byte) const {
  switch (kind_) {
    case Kind::Gbk:
    case Kind::Big5:
    case Kind::EucKr:
      return byte >= 0x81 && byte <= 0xFE;
    case Kind::ShiftJis:
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    default:
      return false;
  }
}

std::string CodePage::FromUtf8(std::string_view utf8) const {
  // Pure ASCII input is returned without opening a converter at all.
  if (IsAscii(utf8)) return std::string(utf8);
  return Convert(iconvName_, "UTF-8", utf8, nullptr);
}

std::string CodePage::ToUtf8(std::string_view bytes) const {
  if (IsAscii(bytes)) return std::string(bytes);
  return Convert("UTF-8", iconvName_, bytes, nullptr);
}

std::string CodePage::ToUtf8Lenient(std::string_view bytes) const {
  if (IsAscii(bytes)) return std::string(bytes);
  return Convert("UTF-8", iconvName_, bytes, "\xEF\xBF\xBD");
}

}  // namespace platform
