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

// The transport has no TLS, so only utNoTLSSupport can be chosen, and only
// while no connection is open.
class ETLSClientCanNotSetWhileConnected : public EMailException {
 public:
  ETLSClientCanNotSetWhileConnected() : EMailException("This value can not be set while the client is connected.") {}
};

class ETLSClientSSLIOHandlerRequred : public EMailException {
 public:
  ETLSClientSSLIOHandlerRequred() : EMailException("SSL IOHandler is required for this setting") {}
};

class ESASLMechNeeded : public EMailException {
 public:
  ESASLMechNeeded() : EMailException("Need SASL mechanisms to login with it!!") {}
};

// A command line that holds a CR or LF byte would reach the server as two
// commands (an address from a database field could smuggle in a whole
// transaction), so it is refused before anything is written.
class ELineBreakInCommand : public EMailException {
 public:
  ELineBreakInCommand() : EMailException("Command holds a line break.") {}
};

}  // namespace smtp
