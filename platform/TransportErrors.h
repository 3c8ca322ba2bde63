#pragma once
#include <string>

#include "platform/MailExceptionBase.h"

namespace platform {

// Failures of the TCP transport. They share the mail exception root so that
// a caller catching the protocol's failures also catches the network's.

class EConnectTimeout : public EMailException {
 public:
  EConnectTimeout() : EMailException("Connect timed out.") {}
};

// A failure reported by the operating system while resolving, connecting,
// reading or writing: its error number and its text.
class ESocketError : public EMailException {
 public:
  ESocketError(int lastError, const std::string& text)
      : EMailException("Socket Error # " + std::to_string(lastError) + "\r\n" + text), lastError_(lastError) {}
  int LastError() const { return lastError_; }

 private:
  int lastError_;
};

class EReadLnMaxLineLengthExceeded : public EMailException {
 public:
  EReadLnMaxLineLengthExceeded() : EMailException("Max line length exceeded.") {}
};

class EReadTimeout : public EMailException {
 public:
  EReadTimeout() : EMailException("Read Timeout") {}
};

class EConnClosedGracefully : public EMailException {
 public:
  EConnClosedGracefully() : EMailException("Connection Closed Gracefully.") {}
};

// The transport writes "Not Connected"; the SMTP client, which has no
// transport at all before its first connect, says "Not connected.".
class ENotConnected : public EMailException {
 public:
  ENotConnected() : EMailException("Not Connected") {}
  explicit ENotConnected(const std::string& message) : EMailException(message) {}
};

class EAlreadyConnected : public EMailException {
 public:
  EAlreadyConnected() : EMailException("Already connected.") {}
};

}  // namespace platform
