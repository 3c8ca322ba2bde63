#pragma once
#include <string>

#include "platform/MailExceptionBase.h"
#include "platform/TransportErrors.h"
#include "smtp/SmtpEnhancedCode.h"

namespace smtp {

using EMailExceptionBase = platform::EMailExceptionBase;
using EMailException = platform::EMailException;

// The transport's failures pass through the client unchanged.
using EConnectTimeout = platform::EConnectTimeout;
using ESocketError = platform::ESocketError;
using EReadLnMaxLineLengthExceeded = platform::EReadLnMaxLineLengthExceeded;
using EReadTimeout = platform::EReadTimeout;
using EConnClosedGracefully = platform::EConnClosedGracefully;
using ENotConnected = platform::ENotConnected;
using EAlreadyConnected = platform::EAlreadyConnected;

// A reply whose code the command does not accept; the message is the
// server's text, one CR LF after every line.
class EReplyError : public EMailException {
 public:
  using EMailException::EMailException;
};

class EReplyRFCError : public EReplyError {
 public:
  EReplyRFCError(const std::string& message, int replyCode) : EReplyError(message), replyCode_(replyCode) {}
  int ReplyCode() const { return replyCode_; }

 private:
  int replyCode_;
};

class ESMTPReplyError : public EReplyRFCError {
 public:
  ESMTPReplyError(const std::string& message, int replyCode, const TSMTPEnhancedCode& enhancedCode)
      : EReplyRFCError(message, replyCode), enhancedCode_(enhancedCode) {}
  const TSMTPEnhancedCode& EnhancedCode() const { return enhancedCode_; }

 private:
  TSMTPEnhancedCode enhancedCode_;
};

// Faults in the form of an enhanced status code.
class ESMTPReply : public EMailException {
 public:
  using EMailException::EMailException;
};

class ESMTPReplyInvalidReplyString : public ESMTPReply {
 public:
  ESMTPReplyInvalidReplyString() : ESMTPReply("Invalid Reply String.") {}
};

class ESMTPReplyInvalidClass : public ESMTPReply {
 public:
  ESMTPReplyInvalidClass() : ESMTPReply("Invalid Reply Class.") {}
};

// The TLS choice cannot change under an open connection.
class ETLSClientCanNotSetWhileConnected : public EMailException {
 public:
  ETLSClientCanNotSetWhileConnected() : EMailException("This value can not be set while the client is connected.") {}
};

using ETlsError = platform::ETlsError;
using TlsFailure = platform::TlsFailure;
using EServerExpectsTls = platform::EServerExpectsTls;

// TLS is required but the server does not offer STARTTLS.
class ETlsNotOffered : public EMailException {
 public:
  ETlsNotOffered() : EMailException("服务器不支持 STARTTLS，无法建立加密连接") {}
};

// A user name is set but the server offers no login the client can do: the
// message is not sent without the login the user asked for.
class ELoginNotOffered : public EMailException {
 public:
  ELoginNotOffered() : EMailException("服务器不支持登录（未提供 PLAIN 或 LOGIN 认证方式）") {}
};

// A login was about to go out over a connection without TLS, and the
// user has not allowed a password in the clear.
class EPlainLoginRefused : public EMailException {
 public:
  EPlainLoginRefused() : EMailException("服务器不支持加密，密码将以明文发送") {}
};

// AUTH PLAIN separates its fields with NUL bytes.
class ENulInLogin : public EMailException {
 public:
  ENulInLogin() : EMailException("用户名或密码中含有空字符，无法登录") {}
};

// The server's SIZE limit is below the message's size.
class EMessageTooLarge : public EMailException {
 public:
  EMessageTooLarge(unsigned long long size, unsigned long long limit)
      : EMailException("邮件大小 " + std::to_string(size) + " 字节，超过服务器允许的 " + std::to_string(limit) +
                       " 字节"),
        size_(size),
        limit_(limit) {}
  unsigned long long Size() const { return size_; }
  unsigned long long Limit() const { return limit_; }

 private:
  unsigned long long size_;
  unsigned long long limit_;
};

class ESASLMechNeeded : public EMailException {
 public:
  ESASLMechNeeded() : EMailException("Need SASL mechanisms to login with it!!") {}
};

// The message text was about to go out and OnMessageTextDue said no: the
// connection is closed without the final ".", so the server keeps nothing.
class EMessageTextHeldBack : public EMailException {
 public:
  EMessageTextHeldBack() : EMailException("邮件正文未发出") {}
};

// A command line that holds a CR or LF byte would reach the server as two
// commands (an address from a database field could smuggle in a whole
// transaction), so it is refused before anything is written.
class ELineBreakInCommand : public EMailException {
 public:
  ELineBreakInCommand() : EMailException("Command holds a line break.") {}
};

// A NUL byte in a command or in the sender's header line: servers cut the
// line there or refuse it, and either way the address is not the one
// shown, so it is refused before anything of the transaction is written.
class ENulInCommand : public EMailException {
 public:
  ENulInCommand() : EMailException("地址或命令中含有空字符（NUL），已拒绝发送") {}
};

}  // namespace smtp
