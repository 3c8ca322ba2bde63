/*
 * Seals and opens short secrets with libsodium's secretbox under a per-user key file. Protect
 * loads the key, creating it if absent, and base64-encodes a fresh random nonce followed by the
 * sealed box. Unprotect only reads the key, never creates one. Each key copy is wiped when its
 * holder leaves scope.
 */
#include "platform/SecretProtector.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/AppDataLocation.h"

namespace platform {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

// Wipes the key when it leaves scope.
struct KeyHolder {
  Key key{};
  ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

void InitSodium() {
  if (sodium_init() < 0) throw SecretKeyError("The cryptography library cannot be initialised");
}

// 0: read; ENOENT: no key yet; other: failure (also a file of the wrong size).
int ReadKey(const std::string& path, Key& key) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // open's errno is returned as is, so a missing file yields ENOENT and the caller creates the
  // key.
  if (fd < 0) return errno;
  unsigned char extra = 0;
  const ssize_t n = ::read(fd, key.data(), key.size());
  // Reading one byte past the key tells an exact file from a longer one: only exactly KEYBYTES
  // bytes followed by end of file count as read.
  const ssize_t more = ::read(fd, &extra, 1);
  ::close(fd);
  return (n == static_cast<ssize_t>(key.size()) && more == 0) ? 0 : EINVAL;
}

[[noreturn]] void FailKey(const std::string& path, int error) {
  // ReadKey reports a wrong-sized file as EINVAL, which is shown as damage rather than as
  // strerror's text.
  const std::string reason = error == EINVAL ? "The key file is damaged" : std::strerror(error);
  throw SecretKeyError("Cannot use key file \"" + path + "\". " + reason);
}

// A new key is written completely to a private temporary file and then
// linked into place, so a second program starting at the same moment
// either sees no key or the whole key, and both end up with the same one.
void CreateKey(const std::string& path, Key& key) {
  try {
    // Errors from preparing the key's location are rethrown as SecretKeyError, the one type
    // Protect's callers expect.
    FileLocation{path, path}.PrepareWrite();
  } catch (const std::runtime_error& e) {
    throw SecretKeyError(e.what());
  }
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) FailKey(path, errno);
  ::fchmod(fd, 0600);
  randombytes_buf(key.data(), key.size());
  const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  // errno is saved here, before close and unlink can overwrite it.
  const int writeError = errno;
  ::close(fd);
  // link fails with EEXIST when another process placed a key first; unlike rename, it never
  // replaces an existing key.
  const int linked = written ? ::link(temp.c_str(), path.c_str()) : -1;
  const int linkError = errno;
  ::unlink(temp.c_str());
  if (!written) FailKey(path, writeError);
  if (linked != 0 && linkError != EEXIST) FailKey(path, linkError);
  // When this process loses the race, the other process's key is read over the one generated here,
  // so both use the same key.
  if (linked != 0) {
    const int error = ReadKey(path, key);
    if (error != 0) FailKey(path, error);
  }
}

void LoadOrCreateKey(Key& key) {
  const std::string path = SecretProtector::KeyPath();
  const int error = ReadKey(path, key);
  if (error == ENOENT) {
    CreateKey(path, key);
  } else if (error != 0) {
    FailKey(path, error);
  }
}

std::optional<std::vector<unsigned char>> DecodeBody(std::string_view text) {
  if (text.substr(0, SecretProtector::kPrefix.size()) != SecretProtector::kPrefix) return std::nullopt;
  const std::string_view body = text.substr(SecretProtector::kPrefix.size());
  // Room for the decoded body: every 4 base64 characters give at most 3 bytes, plus 3 spare; e.g.
  // 64 characters allow 51 bytes.
  std::vector<unsigned char> bytes(body.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  // If the decoder stops before the end of the text, the whole text counts as unprotected.
  if (sodium_base642bin(bytes.data(), bytes.size(), body.data(), body.size(), nullptr, &length, &end, kBase64) != 0 ||
      end != body.data() + body.size()) {
    return std::nullopt;
  }
  // Anything shorter than nonce plus MAC cannot be a sealed box; Unprotect's size subtraction
  // relies on this check.
  if (length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  bytes.resize(length);
  return bytes;
}

}  // namespace

std::string SecretProtector::KeyPath() { return AppDataLocation::UserConfigFolder() + "/secret.key"; }

std::string SecretProtector::Protect(std::string_view plain) {
  InitSodium();
  KeyHolder holder;
  LoadOrCreateKey(holder.key);
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, holder.key.data());
  std::string encoded(sodium_base64_ENCODED_LEN(sealed.size(), kBase64), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(), kBase64);
  // sodium_bin2base64 writes a NUL terminator that is counted in the encoded length; cutting the
  // string at it drops the terminator.
  encoded.resize(std::strlen(encoded.c_str()));
  return std::string(kPrefix) + encoded;
}

bool SecretProtector::IsProtected(std::string_view text) {
  InitSodium();
  return DecodeBody(text).has_value();
}

std::optional<std::string> SecretProtector::Unprotect(std::string_view text) {
  InitSodium();
  const auto bytes = DecodeBody(text);
  if (!bytes) return std::nullopt;
  KeyHolder holder;
  if (ReadKey(KeyPath(), holder.key) != 0) return std::nullopt;
  // This cannot underflow, since DecodeBody guarantees at least nonce plus MAC bytes.
  const size_t plainSize = bytes->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
  std::string plain(plainSize, '\0');
  const unsigned char* nonce = bytes->data();
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 bytes->size() - crypto_secretbox_NONCEBYTES, nonce, holder.key.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace platform
