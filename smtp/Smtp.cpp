#include "smtp/Smtp.h"

#include <chrono>
#include <optional>

#include "smtp/SmtpErrors.h"

namespace smtp {

namespace {

// Servers greet at once, or within a second when they first look the
// client up. One that has said nothing after this long may be waiting for
// a TLS hello instead.
constexpr auto kGreetingGrace = std::chrono::seconds(2);

}  // namespace

void TSMTP::ConnectToServer() {
  // A login belongs to its connection, also when the last one ended with
  // a refused QUIT, which leaves the flag as it was.
  loggedIn_ = false;
  ForgetMessageAwaitingReply();
  SetStep(SmtpStep::Connect);
  TSMTPBase::ConnectToServer();
  try {
    SetStep(SmtpStep::Greeting);
    ReadGreeting();
    SendHello();
    StartTlsWhenWanted();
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

void TSMTP::ReadGreeting() {
  platform::Transport& transport = Transport();
  const platform::Transport::Deadline deadline = transport.ReadDeadline();
  const platform::Transport::Deadline grace = platform::Transport::Clock::now() + kGreetingGrace;
  std::optional<std::string> first;
  if (!transport.TlsActive() && grace < deadline) {
    try {
      first = transport.ReadLnUntil(grace);
    } catch (const EReadTimeout&) {
      // Part of a greeting is a greeting under way, not a TLS port.
      if (!transport.HasUnreadBytes() && transport.PeerExpectsTls(deadline)) {
        MarkOutOfStep();
        throw EServerExpectsTls();
      }
    }
  }
  ParseReplyFrom([&]() -> std::string {
    if (!first) return transport.ReadLnUntil(deadline);
    std::string line = std::move(*first);
    first.reset();
    return line;
  });
  CheckReplyCode(LastReply().CodeValue(), {220});
}

void TSMTP::RefuseLoginInTheClear() {
  if (!allowPlainLogin_ && !TlsActive()) throw EPlainLoginRefused();
}

bool TSMTP::LoginWanted() const {
  return !loggedIn_ && !username_.empty() && authType_ != TSMTPAuthenticationType::atNone;
}

void TSMTP::StartTlsWhenWanted() {
  if (TlsActive()) return;
  const bool offered = HasCapability("STARTTLS");
  switch (UseTLS()) {
    case TUseTLS::utUseImplicitTLS:
      return;
    case TUseTLS::utUseRequireTLS:
      if (!offered) throw ETlsNotOffered();
      break;
    case TUseTLS::utUseExplicitTLS:
      if (!offered) return;
      break;
    case TUseTLS::utNoTLSSupport:
      // The password never crosses in the clear when the server can
      // protect it; without a login the plain dialogue stays as it was.
      if (!offered || !LoginWanted()) return;
      break;
  }
  SetStep(SmtpStep::StartTls);
  SendCommand("STARTTLS", 220);
  Transport().StartTls(TlsOptionsForHost());
  // What the server offered in the clear may have been changed on the way.
  SendHello();
}

void TSMTP::SendQuit() { SendCommand("QUIT", 221); }

void TSMTP::SetUseEhlo(bool value) {
  TSMTPBase::SetUseEhlo(value);
  if (!value) authType_ = TSMTPAuthenticationType::atDefault;
}

void TSMTP::SendMail(mail::TMessage& message) { SendMailWith(message, std::nullopt); }

void TSMTP::SendMail(mail::TMessage& message, mail::WireMessage written) { SendMailWith(message, std::move(written)); }

void TSMTP::SendMailWith(mail::TMessage& message, std::optional<mail::WireMessage> written) {
  LogIn();
  StampMailAgent(message);
  // The envelope takes the addresses as they are: printing them as a list
  // and reading that back could find another address in a name.
  mail::TEMailAddressList envelope;
  for (const mail::TEMailAddressList* list : {&message.Recipients(), &message.CCList(), &message.BccList()}) {
    for (int i = 0; i < list->Count(); ++i) envelope.Add().Assign(list->Item(i));
  }
  SendTransaction(message, envelope, std::move(written));
}

void TSMTP::ExpandList(std::string_view name) { SendCommand("EXPN " + std::string(name), {250, 251}); }

std::string TSMTP::VerifyAddress(std::string_view name) {
  SendCommand("VRFY " + std::string(name), {250, 251});
  return LastReply().Text().empty() ? std::string() : LastReply().Text().front();
}

}  // namespace smtp
