/*
 * Converts bytes to and from base64 text with the "+/" alphabet and "=" padding. Encoding writes
 * four digits per three bytes into a string prefilled with "=". Decoding skips blanks and line
 * breaks, takes only whole or correctly padded groups, and throws EMailException on any other
 * text.
 */
#include "mail/Base64.h"

#include "mail/MailException.h"

namespace mail {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeDigit(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsSkippedSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

[[noreturn]] void Fail(const char* what) { throw EMailException(std::string("Invalid base64 text: ") + what); }

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // There are four characters for each started group of three bytes, so four bytes give eight
  // characters, the last two kept as "==".
  std::string out((n + 2) / 3 * 4, '=');
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  // A last group of one or two bytes keeps the "=" it was filled with.
  if (n - i >= 1) {
    // A missing second byte counts as zero; one leftover byte yields two digits, two leftover
    // bytes yield three.
    const unsigned v = (p[i] << 16) | (n - i == 2 ? p[i + 1] << 8 : 0);
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    if (n - i == 2) *o = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::string DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned value = 0;
  int digits = 0;   // digits of the current group
  int padding = 0;  // "=" seen; only more "=" and whitespace may follow
  for (unsigned char c : text) {
    if (IsSkippedSpace(c)) continue;
    if (c == '=') {
      // A "=" needs at least two digits before it in its group: "QQ==" passes, while "Q===" fails
      // here.
      if (digits + padding < 2) Fail("padding too early");
      if (++padding + digits > 4) Fail("too much padding");
      continue;
    }
    if (padding > 0) Fail("data after padding");
    const int d = DecodeDigit(c);
    if (d < 0) Fail("byte outside the alphabet");
    value = (value << 6) | static_cast<unsigned>(d);
    if (++digits == 4) {
      out += static_cast<char>((value >> 16) & 0xFF);
      out += static_cast<char>((value >> 8) & 0xFF);
      out += static_cast<char>(value & 0xFF);
      value = 0;
      digits = 0;
    }
  }
  if (padding > 0 && digits + padding != 4) Fail("truncated group");
  // Unpadded text must end on a whole group, so "QQ" alone is refused.
  if (padding == 0 && digits != 0) Fail("truncated group");
  // The low bits beyond whole bytes are dropped: "QQ==" leaves value 1040, and 1040 >> 4 is 65,
  // the byte "A".
  if (digits == 2) {
    out += static_cast<char>((value >> 4) & 0xFF);
  } else if (digits == 3) {
    out += static_cast<char>((value >> 10) & 0xFF);
    out += static_cast<char>((value >> 2) & 0xFF);
  }
  return out;
}

}  // namespace mail
