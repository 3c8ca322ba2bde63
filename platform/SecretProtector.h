#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// The user's key could not be created or read.
class SecretKeyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Keeps a secret (the login password) out of plain sight in a settings
// file: authenticated encryption under a random key that only this user
// can read, the way Windows' per-user data protection would.
//
// The key is 32 random bytes in "secret.key" inside the program's folder of
// the user's configuration folder (AppDataLocation::UserConfigFolder()),
// created on first use with mode 0600. It stays there even for a portable
// copy whose settings live beside the executable: the key stands for the
// user, so copying the program's folder does not carry the password along.
//
// Protected form: "ENC1:" followed by base64 of nonce and sealed box.
class SecretProtector {
 public:
  static constexpr std::string_view kPrefix = "ENC1:";

  // Throws SecretKeyError when the key cannot be made or read.
  static std::string Protect(std::string_view plain);

  // Whether the text has the protected form. A typed password that merely
  // starts with the prefix but is not well-formed is not protected.
  static bool IsProtected(std::string_view text);

  // The secret, or nothing when the text is not protected, was sealed with
  // another key (another user's, a lost key) or was altered.
  static std::optional<std::string> Unprotect(std::string_view text);

  // The key file's path.
  static std::string KeyPath();
};

}  // namespace platform
