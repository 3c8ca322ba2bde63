#include "smtp/Smtp.h"

namespace smtp {

void TSMTP::ConnectToServer() {
  TSMTPBase::ConnectToServer();
  try {
    ReadReply(220);
    SendHello();
  } catch (...) {
    // A failing QUIT replaces the original failure.
    DisconnectFromServer(true);
    throw;
  }
}

void TSMTP::DisconnectFromServer(bool notifyPeer) {
  TSMTPBase::DisconnectFromServer(notifyPeer);
  loggedIn_ = false;
}

void TSMTP::SendQuit() { SendCommand("QUIT", 221); }

void TSMTP::SetUseEhlo(bool value) {
  TSMTPBase::SetUseEhlo(value);
  if (!value) authType_ = TSMTPAuthenticationType::atDefault;
}

void TSMTP::SendMail(mail::TMessage& message) {
  LogIn();
  message.ExtraHeaders().SetHeaderValue("X-Mailer", MailAgent());
  mail::TEMailAddressList envelope;
  envelope.SetAddressListText(message.Recipients().AddressListText());
  if (message.CCList().Count() > 0) {
    envelope.SetAddressListText(envelope.AddressListText() + ", " + message.CCList().AddressListText());
  }
  if (message.BccList().Count() > 0) {
    envelope.SetAddressListText(envelope.AddressListText() + ", " + message.BccList().AddressListText());
  }
  SendTransaction(message, envelope);
}

void TSMTP::ExpandList(std::string_view name) { SendCommand("EXPN " + std::string(name), {250, 251}); }

std::string TSMTP::VerifyAddress(std::string_view name) {
  SendCommand("VRFY " + std::string(name), {250, 251});
  return LastReply().Text().empty() ? std::string() : LastReply().Text().front();
}

}  // namespace smtp
