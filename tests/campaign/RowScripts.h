#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>
#include <string>

#include "SmtpScript.h"
#include "mail/Base64.h"

namespace campaign::testing {

// The scripts the server plays for one campaign row, in the order the
// client speaks, as the tests' settings make it speak: greeting name
// "tester", sender me@x.cn. No pipelining is offered, so every command
// waits for its reply.

struct Login {
  std::string user;
  std::string password;
};

inline support::SmtpScript& Greet(support::SmtpScript& s, const std::optional<Login>& login = {},
                                  const std::string& greetingName = "tester") {
  s.Say("220 fake.test ESMTP").Hear("EHLO " + greetingName);
  if (!login) return s.Say("250-fake.test\n250 HELP");
  return s.Say("250-fake.test\n250 AUTH LOGIN")
      .Hear("AUTH LOGIN")
      .Say("334 VXNlcm5hbWU6")
      .Hear(mail::EncodeBase64(login->user))
      .Say("334 UGFzc3dvcmQ6")
      .Hear(mail::EncodeBase64(login->password))
      .Say("235 2.7.0 Authentication successful");
}

// The envelope up to the recipient's line, RSET and MAIL FROM accepted.
inline support::SmtpScript& Envelope(support::SmtpScript& s, const std::string& to, const std::string& from = "me@x.cn") {
  return s.Hear("RSET").Say("250 ok").Hear("MAIL FROM:<" + from + ">").Say("250 ok").Hear("RCPT TO:<" + to + ">");
}

// The message's text is each test's to check, in what the server received.
inline support::SmtpScript& Deliver(support::SmtpScript& s, const std::string& to, const std::string& from = "me@x.cn") {
  return Envelope(s, to, from).Say("250 ok").Hear("DATA").Say("354 go ahead").HearAnyMessage().Say("250 2.0.0 queued");
}

inline support::SmtpScript& RefuseRecipient(support::SmtpScript& s, const std::string& to,
                                            std::string_view reply = "550 5.1.1 no such user",
                                            const std::string& from = "me@x.cn") {
  return Envelope(s, to, from).Say(reply);
}

// The QUIT that the next row's disconnect sends.
inline support::SmtpScript& Quit(support::SmtpScript& s) { return s.Hear("QUIT").Say("221 bye"); }

inline support::SmtpScript Delivered(const std::string& to, const std::optional<Login>& login = {}) {
  support::SmtpScript s;
  return Quit(Deliver(Greet(s, login), to));
}

inline support::SmtpScript Refused(const std::string& to, std::string_view reply = "550 5.1.1 no such user") {
  support::SmtpScript s;
  return Quit(RefuseRecipient(Greet(s), to, reply));
}

inline QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

inline QStringList Latin1(std::initializer_list<const char*> texts) {
  QStringList list;
  for (const char* text : texts) list << QString::fromLatin1(text);
  return list;
}

// The command lines a client sent, without the message text after DATA.
inline QStringList CommandLines(const std::string& received) {
  QStringList commands;
  bool inData = false;
  for (const QByteArray& line : Bytes(received).split('\n')) {
    const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
    if (inData) {
      if (text == ".") inData = false;
      continue;
    }
    if (text.isEmpty()) continue;
    commands << QString::fromLatin1(text);
    if (text == "DATA") inData = true;
  }
  return commands;
}

// The message text between "DATA" and the "." line, with its CR LFs.
inline QByteArray MessageText(const std::string& received) {
  const QByteArray bytes = Bytes(received);
  const qsizetype start = bytes.indexOf("DATA\r\n");
  if (start < 0) return {};
  const qsizetype end = bytes.indexOf("\r\n.\r\n", start);
  return bytes.mid(start + 6, end < 0 ? -1 : end + 2 - (start + 6));
}

}  // namespace campaign::testing
