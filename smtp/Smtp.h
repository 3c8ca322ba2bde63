#pragma once
#include <optional>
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
  // Whether a password may be sent over a connection that is not under
  // TLS. When not, a login about to go out in the clear fails with
  // EPlainLoginRefused before any byte of it is written. Allowed unless
  // turned off.
  bool AllowPlainLogin() const { return allowPlainLogin_; }
  void SetAllowPlainLogin(bool value) { allowPlainLogin_ = value; }

  // Opens (with implicit TLS, handshakes at once), reads the 220 greeting,
  // says hello and switches to TLS when wanted (StartTlsWhenWanted); on a
  // failure after the open, disconnects with QUIT (not when the dialogue
  // is out of step) and raises the failure (or QUIT's own). A plain
  // connection whose server has not greeted after a short while is asked
  // on a second connection whether it waits for TLS; EServerExpectsTls
  // when it does.
  void ConnectToServer() override;
  // Also forgets the login when it completes.
  void DisconnectFromServer(bool notifyPeer) override;
  void SendQuit() override;
  // Turning EHLO off also returns the login choice to atDefault.
  void SetUseEhlo(bool value) override;

  // Logs in when needed, sets "X-Mailer", and sends the transaction to the
  // To, Cc and Bcc addresses in that order.
  void SendMail(mail::TMessage& message) override;
  // The same, with the message's text written before (WriteText).
  void SendMail(mail::TMessage& message, mail::WireMessage written);

  // STARTTLS and a fresh EHLO, whose capabilities replace the old ones:
  // with utUseExplicitTLS when offered, with utUseRequireTLS always
  // (ETlsNotOffered when not offered), with utNoTLSSupport when offered
  // and a login is about to be sent. Nothing once TLS is up.
  void StartTlsWhenWanted();

  // Switches to TLS when wanted, then logs in by AuthType.
  virtual void LogIn();
  // With a user name set and not logged in yet: AUTH PLAIN when offered
  // under TLS or when LOGIN is not offered, else AUTH LOGIN;
  // ELoginNotOffered when the server offers neither.
  void DefaultLogin();
  // AUTH LOGIN with the user name and the password, when a user name is
  // set, the server offers LOGIN and the connection has not logged in.
  void AuthLoginExchange();
  // AUTH PLAIN with the initial response (no authorisation identity).
  void AuthPlainExchange();

  // EXPN; the reply stays in LastReply.
  void ExpandList(std::string_view name);
  // VRFY; the first line of the reply's text.
  std::string VerifyAddress(std::string_view name);

 private:
  void SendMailWith(mail::TMessage& message, std::optional<mail::WireMessage> written);
  bool LoginWanted() const;
  void ReadGreeting();
  // EPlainLoginRefused when a login is about to leave in the clear and
  // that is not allowed.
  void RefuseLoginInTheClear();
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
  bool allowPlainLogin_ = true;
};

}  // namespace smtp
