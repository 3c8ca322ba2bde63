#pragma once
#include <stdexcept>
#include <string>

namespace platform {

// Root of the mail, SMTP and network failures: every one carries a message
// text. It lives this low so that the TCP transport's failures share it
// with the protocol's; the mail room re-exports it.
class EMailExceptionBase : public std::runtime_error {
 public:
  explicit EMailExceptionBase(const std::string& message) : std::runtime_error(message), text_(message) {}
  // The whole message, also past a NUL byte, where what() ends.
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

class EMailException : public EMailExceptionBase {
 public:
  using EMailExceptionBase::EMailExceptionBase;
};

}  // namespace platform
