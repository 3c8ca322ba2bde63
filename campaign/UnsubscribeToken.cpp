/*
 * Makes and reads back unsubscribe tokens: the lead "BM", the trimmed address in unpadded base32,
 * then the first 5 bytes of an HMAC-SHA256 of that address, again in base32. Both directions go
 * through Mac, which takes the process-wide secret from Secret under secretMutex. The secret is
 * loaded from, or created in, a key file beside the journal on first use, then cached in
 * secretInUse, which ScopedUnsubscribeSecret can replace for a scope. Reading a token needs no
 * stored table: the address comes out of it, and it holds only when its MAC recomputes.
 */
#include "campaign/UnsubscribeToken.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <array>
#include <mutex>

#include "campaign/RunJournal.h"
#include "platform/AsciiText.h"
#include "platform/FileReplacement.h"

namespace campaign {

namespace {

constexpr std::string_view kLead = "BM";
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
// 5 bytes are 40 bits, a whole multiple of 5, so Base32 gives exactly kMacChars characters with no
// partial last one.
constexpr std::size_t kMacBytes = 5;  // 40 bits: 8 base32 characters exactly
constexpr std::size_t kMacChars = 8;
constexpr std::size_t kSecretBytes = 32;

std::mutex secretMutex;
std::optional<std::string> secretInUse;  // read once per process, or set by a test

// Takes 5 bits at a time from the top of a running buffer; only its low bits are ever read, so the
// unsigned wrap of older bits does no harm. Example: 3 bytes are 24 bits, giving 4 characters and
// 4 leftover bits, which the last step pads with one zero bit into a fifth character.
std::string Base32(std::string_view bytes) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : bytes) {
    buffer = (buffer << 8) | static_cast<unsigned char>(c);
    bits += 8;
    while (bits >= 5) {
      out += kAlphabet[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += kAlphabet[(buffer << (5 - bits)) & 31];
  return out;
}

int Base32Value(char c) {
  const char upper = platform::ascii::Upper(c);
  const std::size_t at = kAlphabet.find(upper);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Inverse of Base32, case-insensitive through Base32Value, and any character outside the alphabet
// fails. A 5-character text gives 25 bits: 3 bytes and 1 leftover bit, which must be zero, so only
// lengths and padding that Base32 can produce decode.
std::optional<std::string> FromBase32(std::string_view text) {
  std::string bytes;
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const int value = Base32Value(c);
    if (value < 0) return std::nullopt;
    buffer = (buffer << 5) | static_cast<unsigned>(value);
    bits += 5;
    if (bits >= 8) {
      bytes += static_cast<char>((buffer >> (bits - 8)) & 0xFF);
      bits -= 8;
    }
  }
  // Leftover bits of a well-formed token are zero padding, fewer than 5.
  if (bits >= 5 || (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return bytes;
}

std::string KeyPath() {
  return QFile::encodeName(QFileInfo(RunJournal::DefaultPath()).dir().filePath(QStringLiteral("unsubscribe.key")))
      .toStdString();
}

std::string Secret() {
  const std::lock_guard<std::mutex> lock(secretMutex);
  if (secretInUse) return *secretInUse;
  const std::string path = KeyPath();
  std::string secret;
  try {
    secret = platform::ReadWholeFile(path);
  } catch (const platform::FileError&) {
  }
  // A missing, unreadable or wrongly sized file gets a fresh random secret, which replaces the
  // file; tokens made under the old secret then no longer match.
  if (secret.size() != kSecretBytes) {
    secret.resize(kSecretBytes);
    for (char& c : secret) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    // A secret that cannot be kept still makes tokens for this run; a
    // reply to them is then read without the check of a later run.
    try {
      platform::WriteFileReplacing(path, secret);
    } catch (const platform::FileError&) {
    }
  }
  // Cached even when the write failed, so every later call in the process uses this secret instead
  // of reading the file again.
  secretInUse = secret;
  return secret;
}

std::string Mac(std::string_view address) {
  const std::string secret = Secret();
  const QByteArray mac = QMessageAuthenticationCode::hash(
      QByteArray(address.data(), static_cast<qsizetype>(address.size())),
      QByteArray(secret.data(), static_cast<qsizetype>(secret.size())), QCryptographicHash::Sha256);
  return Base32(std::string_view(mac.constData(), kMacBytes));
}

bool IsBase32Char(char c) { return Base32Value(c) >= 0; }

}  // namespace

std::string UnsubscribeToken(std::string_view address) {
  // Trimmed before both the encoding and the MAC, so an address with surrounding blanks gives the
  // same token.
  const std::string_view trimmed = platform::ascii::Trim(address);
  return std::string(kLead) + Base32(trimmed) + Mac(trimmed);
}

std::optional<std::string> AddressOfUnsubscribeToken(std::string_view text) {
  for (std::size_t at = platform::ascii::FindText(text, kLead); at != std::string_view::npos;) {
    std::size_t end = at + kLead.size();
    while (end < text.size() && IsBase32Char(text[end])) ++end;
    const std::string_view body = text.substr(at + kLead.size(), end - at - kLead.size());
    if (body.size() > kMacChars) {
      const std::optional<std::string> address = FromBase32(body.substr(0, body.size() - kMacChars));
      if (address && !address->empty()) {
        const std::string mac = platform::ascii::UpperCase(body.substr(body.size() - kMacChars));
        if (mac == Mac(*address)) return address;
      }
    }
    // On any mismatch the search resumes one character after this lead, so a stray "BM" earlier in
    // a subject does not hide a real token later on.
    const std::size_t next = platform::ascii::FindText(text.substr(at + 1), kLead);
    at = next == std::string_view::npos ? next : at + 1 + next;
  }
  return std::nullopt;
}

ScopedUnsubscribeSecret::ScopedUnsubscribeSecret(std::string secret) {
  const std::lock_guard<std::mutex> lock(secretMutex);
  // The previous value may be unset, in which case Secret reads the key file again once this
  // object is gone.
  previous_ = secretInUse;
  secretInUse = std::move(secret);
}

ScopedUnsubscribeSecret::~ScopedUnsubscribeSecret() {
  const std::lock_guard<std::mutex> lock(secretMutex);
  secretInUse = previous_;
}

}  // namespace campaign
