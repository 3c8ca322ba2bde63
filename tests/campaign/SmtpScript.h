#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <string>

#include "FakeSmtpServer.h"

namespace campaign::testing {

// Pieces of the dialogues the scripted server plays for one campaign row,
// in the order the client speaks: no pipelining is offered, so every
// command waits for its reply.
inline support::Dialogue& Greet(support::Dialogue& d, bool offerLogin = false) {
  d.Say("220 fake.test ESMTP").Hear();
  if (!offerLogin) return d.Say("250-fake.test\n250 HELP");
  return d.Say("250-fake.test\n250 AUTH LOGIN")
      .Hear()
      .Say("334 VXNlcm5hbWU6")
      .Hear()
      .Say("334 UGFzc3dvcmQ6")
      .Hear()
      .Say("235 2.7.0 Authentication successful");
}

inline support::Dialogue& Deliver(support::Dialogue& d) {
  return d.Hear().Say("250 ok").Hear().Say("250 ok").Hear().Say("250 ok").Hear().Say("354 go ahead").HearData().Say(
      "250 2.0.0 queued");
}

inline support::Dialogue& RefuseRecipient(support::Dialogue& d) {
  return d.Hear().Say("250 ok").Hear().Say("250 ok").Hear().Say("550 5.1.1 no such user");
}

// The QUIT that the next row's disconnect sends.
inline support::Dialogue& Quit(support::Dialogue& d) { return d.Hear().Say("221 bye"); }

inline support::Dialogue Delivered(bool offerLogin = false) {
  support::Dialogue d;
  return Quit(Deliver(Greet(d, offerLogin)));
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
