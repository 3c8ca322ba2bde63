#pragma once
#include <string>
#include <string_view>

#include "mail/Message.h"
#include "smtp/SmtpAuth.h"
#include "smtp/SmtpBase.h"

namespace smtp {

// The SMTP client: connect (greeting and hello), send messages (login,
// envelope, data), and disconnect with QUIT.
class TSMTP : public TSMTPBase {
 public:
  TSMTP() = default;

  TSMTPAuthenticationType AuthType() const { return authType_; }
  void SetAuthType(TSMTPAuthenticationType type) { authType_ = type; }
  const std::string& Username() const { return username_; }
  void SetUsername(std::string name) { username_ = std::move(name); }
  const std::string& Password() const { return password_; }
  void SetPassword(std::string password) { password_ = std::move(password); }
  TSASLEntries& SASLMechanisms() { return saslMechanisms_; }
  bool LoggedIn() const { return loggedIn_; }

  // Opens, reads the 220 greeting and says hello; on a failure after the
  // open, disconnects with QUIT and raises the failure (or QUIT's own).
  void ConnectToServer() override;
  // Also forgets the login when it completes.
  void DisconnectFromServer(bool notifyPeer) override;
  void SendQuit() override;
  // Turning EHLO off also returns the login choice to atDefault.
  void SetUseEhlo(bool value) override;

  // Logs in when needed, sets "X-Mailer", and sends the transaction to the
  // To, Cc and Bcc addresses in that order.
  void SendMail(mail::TMessage& message) override;

  virtual void LogIn();
  // AUTH LOGIN with the user name and the password, when a user name is
  // set, the server offers LOGIN and the connection has not logged in.
  void AuthLoginExchange();

  // EXPN; the reply stays in LastReply.
  void ExpandList(std::string_view name);
  // VRFY; the first line of the reply's text.
  std::string VerifyAddress(std::string_view name);

 private:
  void SASLExchange();
  // Sends a mechanism's answer; a reply that neither logs in nor asks on
  // is raised.
  void SendSASLAnswer(const std::string& answer);
  std::string Challenge() const;

  TSMTPAuthenticationType authType_ = TSMTPAuthenticationType::atDefault;
  std::string username_;
  std::string password_;
  TSASLEntries saslMechanisms_;
  bool loggedIn_ = false;
};

}  // namespace smtp
