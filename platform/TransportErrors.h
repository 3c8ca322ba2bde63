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

// Why a switch to TLS failed. The certificate reasons come first so that a
// caller can tell "the server is not who it claims" from "TLS broke".
enum class TlsFailure {
  kExpired,          // the certificate's time is over
  kNotYetValid,      // its time has not begun
  kWrongHost,        // it names another server
  kUnknownIssuer,    // its issuer is not trusted (self-signed included)
  kBadCertificate,   // any other failed check of the certificate
  kCaFile,           // the CA file given could not be loaded
  kHandshake,        // the handshake itself failed
};

// A switch to TLS that failed; the text names the reason in the user's
// language, with the library's detail behind it.
class ETlsError : public EMailException {
 public:
  ETlsError(TlsFailure reason, const std::string& detail)
      : EMailException(TextOf(reason) + (detail.empty() ? std::string() : "：" + detail)), reason_(reason) {}
  TlsFailure Reason() const { return reason_; }

  static std::string TextOf(TlsFailure reason) {
    switch (reason) {
      case TlsFailure::kExpired:
        return "TLS 连接失败：服务器证书已过期";
      case TlsFailure::kNotYetValid:
        return "TLS 连接失败：服务器证书尚未生效";
      case TlsFailure::kWrongHost:
        return "TLS 连接失败：证书与服务器名称不符";
      case TlsFailure::kUnknownIssuer:
        return "TLS 连接失败：证书的签发机构不受信任";
      case TlsFailure::kBadCertificate:
        return "TLS 连接失败：服务器证书无效";
      case TlsFailure::kCaFile:
        return "TLS 连接失败：无法读取 CA 证书文件";
      case TlsFailure::kHandshake:
        break;
    }
    return "TLS 连接失败：握手失败";
  }

 private:
  TlsFailure reason_;
};

}  // namespace platform
