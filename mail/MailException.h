#pragma once
#include <stdexcept>
#include <string>

namespace mail {

// Root of the mail and SMTP failures: every one carries a message text.
class EMailExceptionBase : public std::runtime_error {
 public:
  explicit EMailExceptionBase(const std::string& message) : std::runtime_error(message) {}
};

class EMailException : public EMailExceptionBase {
 public:
  using EMailExceptionBase::EMailExceptionBase;
};

}  // namespace mail
