/*
 * Keeps the list of SASL mechanisms by weak reference, reads the offered AUTH mechanisms from EHLO
 * capability lines, and carries out the client's login. LogIn first switches to TLS when wanted,
 * then runs the default login (AUTH PLAIN or AUTH LOGIN) or a SASL exchange, and then marks the
 * connection logged in. Secrets go out through SendSecretCommand with a masked form for the trace.
 * Each exchange first refuses a login in the clear when that is not allowed.
 */
#include "smtp/SmtpAuth.h"

#include <algorithm>

#include "mail/Base64.h"
#include "smtp/Smtp.h"
#include "smtp/SmtpErrors.h"
#include "smtp/SmtpText.h"

namespace smtp {

namespace {

// What a trace shows of a login's data: a trace is a file a user may mail
// to a helper, and base64 is no protection.
constexpr const char* kMaskedSecret = "****";

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [name](const std::string& n) { return text::SameText(n, name); });
}

// Adds the words of what follows the keyword, "=" counting as a blank.
void AddMechanismWords(std::string rest, std::vector<std::string>& names) {
  std::replace(rest.begin(), rest.end(), '=', ' ');
  std::string_view words = rest;
  while (!words.empty()) {
    const std::size_t blank = words.find(' ');
    const std::string_view word = words.substr(0, blank);
    words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
    if (!word.empty() && !Contains(names, word)) names.emplace_back(word);
  }
}

}  // namespace

// ---- TSASLEntries

TSASLListEntry& TSASLEntries::Add(const std::shared_ptr<TSASL>& sasl) {
  // Each access first prunes the entries whose mechanism is gone, so counts and indexes refer only
  // to live entries.
  RemoveDestroyed();
  return entries_.emplace_back(sasl);
}

int TSASLEntries::Count() const {
  RemoveDestroyed();
  return static_cast<int>(entries_.size());
}

const TSASLListEntry& TSASLEntries::Item(int i) const {
  RemoveDestroyed();
  return entries_.at(static_cast<std::size_t>(i));
}

void TSASLEntries::Delete(int i) {
  RemoveDestroyed();
  entries_.erase(entries_.begin() + i);
}

void TSASLEntries::RemoveDestroyed() const {
  std::erase_if(entries_, [](const TSASLListEntry& e) { return e.Expired(); });
}

std::vector<std::string> AuthMechanisms(const std::vector<std::string>& lines, std::string_view keyword) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    const std::string upper = text::UpperCase(line);
    // At least one byte must follow the keyword, and it must be a blank or '='. "AUTH=LOGIN" and
    // "AUTH LOGIN PLAIN" match; "AUTHX" and a bare "AUTH" do not.
    if (upper.size() <= keyword.size() || upper.compare(0, keyword.size(), keyword) != 0) continue;
    const char after = upper[keyword.size()];
    if (after == ' ' || after == '=') AddMechanismWords(upper.substr(keyword.size()), names);
  }
  return names;
}

// ---- TSMTP: login

void TSMTP::LogIn() {
  StartTlsWhenWanted();
  SetStep(SmtpStep::Login);
  switch (authType_) {
    case TSMTPAuthenticationType::atNone:
      break;
    case TSMTPAuthenticationType::atDefault:
      DefaultLogin();
      break;
    case TSMTPAuthenticationType::atSASL:
      if (saslMechanisms_.Count() == 0) throw ESASLMechNeeded();
      SASLExchange();
      break;
  }
  // Also reached with atNone, or when the default login had nothing to do (no user name), so a
  // later SendMail does not try again until the disconnect clears the flag.
  loggedIn_ = true;
}

void TSMTP::AuthLoginExchange() {
  if (loggedIn_ || username_.empty()) return;
  if (!Contains(AuthMechanisms(Capabilities(), "AUTH"), "LOGIN")) return;
  RefuseLoginInTheClear();
  // The prompts are not read: the user name always goes first.
  SendCommand("AUTH LOGIN", 334);
  SendSecretCommand(mail::EncodeBase64(username_), kMaskedSecret, 334);
  SendSecretCommand(mail::EncodeBase64(password_), kMaskedSecret, 235);
}

void TSMTP::DefaultLogin() {
  if (loggedIn_ || username_.empty()) return;
  const std::vector<std::string> offered = AuthMechanisms(Capabilities(), "AUTH");
  const bool plain = Contains(offered, "PLAIN");
  const bool login = Contains(offered, "LOGIN");
  // PLAIN is preferred under TLS; in the clear it is used only when LOGIN is not offered. For
  // example, {PLAIN, LOGIN} offered without TLS picks LOGIN.
  if (plain && (TlsActive() || !login)) {
    AuthPlainExchange();
  } else if (login) {
    AuthLoginExchange();
  } else {
    throw ELoginNotOffered();
  }
}

void TSMTP::AuthPlainExchange() {
  // A NUL inside either value would shift the fields of the PLAIN message, which separates them
  // with NUL bytes.
  if (username_.find('\0') != std::string::npos || password_.find('\0') != std::string::npos) throw ENulInLogin();
  RefuseLoginInTheClear();
  std::string message(1, '\0');
  message += username_;
  message += '\0';
  message += password_;
  SendSecretCommand("AUTH PLAIN " + mail::EncodeBase64(message), std::string("AUTH PLAIN ") + kMaskedSecret, 235);
}

void TSMTP::SASLExchange() {
  const std::vector<std::string> offered = AuthMechanisms(Capabilities(), "AUTH");
  std::vector<std::shared_ptr<TSASL>> usable;
  // Walks the list from its last entry, so the most recently added usable mechanism is tried
  // first.
  for (int i = saslMechanisms_.Count() - 1; i >= 0; --i) {
    std::shared_ptr<TSASL> sasl = saslMechanisms_.Item(i).SASL();
    if (sasl && Contains(offered, sasl->ServiceName())) usable.push_back(std::move(sasl));
  }
  if (!usable.empty()) RefuseLoginInTheClear();
  for (const std::shared_ptr<TSASL>& sasl : usable) {
    // Mechanism names are upper case on the wire; a mechanism may name
    // itself otherwise, and a strict server refuses "AUTH x-one".
    SendCommand("AUTH " + platform::ascii::UpperCase(sasl->ServiceName()), -1);
    if (LastReply().Code() != "334") return;  // logged in, or refused: no other mechanism is tried
    SendSASLAnswer(sasl->StartAuthenticate(Challenge()));
    while (LastReply().Code() == "334") SendSASLAnswer(sasl->ContinueAuthenticate(Challenge()));
    if (LastReply().Code() == "235") return;
  }
}

void TSMTP::SendSASLAnswer(const std::string& answer) {
  // The code is checked here: anything but 235 (done) or 334 (another challenge) is raised.
  SendSecretCommand(mail::EncodeBase64(answer), kMaskedSecret, -1);
  const std::string& code = LastReply().Code();
  if (code != "235" && code != "334") LastReply().RaiseForReply();
}

std::string TSMTP::Challenge() const {
  // The challenge is the reply's text lines, joined and right-trimmed before base64 decoding.
  const std::string joined = text::JoinLines(LastReply().Text());
  return mail::DecodeBase64(platform::ascii::TrimRight(joined));
}

}  // namespace smtp
