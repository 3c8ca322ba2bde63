#pragma once
#include <memory>
#include <optional>
#include <string>

#include "mail/EmailAddress.h"
#include "mail/Message.h"
#include "mail/WireMessage.h"
#include "smtp/MessageClient.h"
#include "smtp/Reply.h"

namespace smtp {

// Where in the dialogue a session last was: what a refusal refused.
enum class SmtpStep {
  Connect,    // opening the connection (and the implicit TLS handshake)
  Greeting,   // waiting for the 220
  Hello,      // EHLO or HELO
  StartTls,   // STARTTLS and its handshake
  Login,      // AUTH
  Sender,     // RSET and MAIL FROM
  Recipient,  // RCPT TO
  Data,       // DATA
  Message,    // the message text and its final "."
};

// The SMTP dialogue without login: hello and the mail transaction.
class TSMTPBase : public TMessageClient {
 public:
  ~TSMTPBase() override;

  // The "X-Mailer" value; empty means none.
  const std::string& MailAgent() const { return mailAgent_; }
  void SetMailAgent(std::string agent) { mailAgent_ = std::move(agent); }
  // Empty means the host's name when fully qualified, else the address
  // literal of the connection's own end (GreetingName).
  const std::string& HeloName() const { return heloName_; }
  void SetHeloName(std::string name) { heloName_ = std::move(name); }
  bool UseEhlo() const { return useEhlo_; }
  virtual void SetUseEhlo(bool value);
  bool PipeLine() const { return pipeLine_; }
  // True also turns UseEhlo on.
  void SetPipeLine(bool value);
  // No other message is to go on this connection: where the server offers
  // PIPELINING, QUIT follows the message's "." in the same write, which
  // saves a round trip per connection. Off by default.
  bool QuitWithMessage() const { return quitWithMessage_; }
  void SetQuitWithMessage(bool value) { quitWithMessage_ = value; }

  TReplySMTP& LastReply() { return static_cast<TReplySMTP&>(TMessageClient::LastReply()); }
  const TReplySMTP& LastReply() const { return static_cast<const TReplySMTP&>(TMessageClient::LastReply()); }
  // A copy of the last reply that later replies do not overwrite.
  std::unique_ptr<TReplySMTP> CopyReply() const;

  // EHLO, keeping the capability lines; HELO when EHLO is not used or not
  // accepted.
  void SendHello();
  // RSET, MAIL FROM, RCPT TO for every recipient, DATA, the message and
  // ".": pipelined when allowed and offered. Every envelope line and the
  // sender's header are checked before the first line is written. MAIL FROM
  // says BODY=8BITMIME when the server offers 8BITMIME and the message
  // holds 8-bit bytes (a 7-bit message keeps the bare line), and SIZE= when
  // the server offers SIZE; a message over the server's SIZE limit fails
  // with EMessageTooLarge before anything is sent.
  // `written`: the message's text, written before by WriteText.
  void SendTransaction(mail::TMessage& message, const mail::TEMailAddressList& recipients,
                       std::optional<mail::WireMessage> written = std::nullopt);
  virtual void SendMail(mail::TMessage& message) = 0;
  // The message's text as a transaction sends it, "X-Mailer" set: written
  // while the server works on something else (its greeting, say), it need
  // not be written while the server waits for the envelope.
  mail::WireMessage WriteText(mail::TMessage& message) const;

  // Asked once the server has said it takes the message text, before its
  // first byte leaves: what must be settled before a message may be out
  // (a record that it may be) can be done while the dialogue goes on, and
  // be waited for only here. False: the connection is closed at once, no
  // "." ending the text, and EMessageTextHeldBack is thrown.
  std::function<bool()> OnMessageTextDue;

  // The step of the command whose reply or failure came last; with
  // pipelining, the step of the first refusal.
  SmtpStep Step() const { return step_; }
  // The final "." of the message went out and no reply to it came: the
  // server may have taken the message. Cleared when a transaction starts
  // or a connection opens.
  bool MessageAwaitsReply() const { return messageAwaitsReply_; }

 protected:
  TSMTPBase();
  void SetStep(SmtpStep step) { step_ = step; }
  void StampMailAgent(mail::TMessage& message) const;
  void ForgetMessageAwaitingReply() { messageAwaitsReply_ = false; }

 private:
  // The message, and its text when it was written ahead.
  struct MessageText {
    mail::TMessage& message;
    const mail::WireMessage* written;
  };
  void SendSequential(const MessageText& text, const std::vector<std::string>& envelope);
  void SendPipelined(const MessageText& text, const std::vector<std::string>& envelope);
  // The message text and the closing "."; the writer's lines are collected
  // and leave together with the "." line.
  void SendMessageText(const MessageText& text);

  std::string mailAgent_;
  std::string heloName_;
  bool useEhlo_ = true;
  bool pipeLine_ = true;
  bool quitWithMessage_ = false;
  SmtpStep step_ = SmtpStep::Connect;
  bool messageAwaitsReply_ = false;
};

}  // namespace smtp
