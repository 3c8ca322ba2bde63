#pragma once
#include <string>
#include <utility>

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
  kExpired,             // the certificate's time is over
  kNotYetValid,         // its time has not begun
  kWrongHost,           // it names another server
  kUnknownIssuer,       // its issuer is not trusted (self-signed included)
  kBadCertificate,      // any other failed check of the certificate
  kCertificateChanged,  // not trusted, and not the certificate the user trusted before
  kCaFile,              // the CA file given could not be loaded
  kPlainServer,         // the server answered the TLS hello in plain text
  kHandshake,           // the handshake itself failed
};

// The server's own certificate as a person compares it: what the window
// shows before the user trusts it. Texts are UTF-8; the dates are UTC,
// "2026-01-31 23:59:59 UTC".
struct PeerCertificate {
  std::string fingerprint;  // SHA-256, as FormatFingerprint writes it
  std::string subject;
  std::string issuer;
  std::string notBefore;
  std::string notAfter;
  bool Known() const { return !fingerprint.empty(); }
};

// A switch to TLS that failed; the text names the reason in the user's
// language, with the library's detail behind it. When the certificate's
// checks failed, the certificate comes with it.
class ETlsError : public EMailException {
 public:
  ETlsError(TlsFailure reason, const std::string& detail, PeerCertificate certificate = {})
      : EMailException(TextOf(reason) + (detail.empty() ? std::string() : "：" + detail)),
        reason_(reason),
        certificate_(std::move(certificate)) {}
  TlsFailure Reason() const { return reason_; }
  const PeerCertificate& Certificate() const { return certificate_; }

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
      case TlsFailure::kCertificateChanged:
        return "TLS 连接失败：服务器证书已更换，与之前信任的证书不符";
      case TlsFailure::kCaFile:
        return "TLS 连接失败：无法读取 CA 证书文件";
      case TlsFailure::kPlainServer:
        return "服务器不支持 SSL/TLS 直接加密，请在加密方式中选择 STARTTLS 或 无";
      case TlsFailure::kHandshake:
        break;
    }
    return "TLS 连接失败：握手失败";
  }

 private:
  TlsFailure reason_;
  PeerCertificate certificate_;
};

// A plain connection to a port where the server waits for a TLS hello
// before it says anything (implicit TLS, usually port 465).
class EServerExpectsTls : public EMailException {
 public:
  EServerExpectsTls() : EMailException("服务器要求 SSL/TLS 加密，请在加密方式中选择 SSL/TLS") {}
};

}  // namespace platform
