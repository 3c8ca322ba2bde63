/*
 * Sends a single test message through TestMail to a local aiosmtpd server started per test, and
 * checks what Finished reports: a success flag first and the server's reply second. The body's
 * <%mail%> token is filled with the user's own address whatever the recipient. A refusal passes
 * the server's 550 reply through, and settings with no host report a missing SMTP server.
 */
#include <QSignalSpy>
#include <QtTest>

#include "AiosmtpdServer.h"
#include "TestRegistry.h"
#include "campaign/TestMail.h"

namespace campaign::testing {

namespace {

SendSettings At(int port) {
  SendSettings settings;
  // A port of 0 or less leaves the host empty, which is the no-server case.
  settings.host = port > 0 ? "127.0.0.1" : "";
  settings.port = port;
  settings.user = "u";
  settings.password = "p";
  settings.fromAddress = "me@x.cn";
  settings.greetingName = "tester";
  return settings;
}

MessageTemplate Message() {
  MessageTemplate message;
  message.subject = "测试";
  // Holds the <%mail%> token that TestMail must fill in.
  message.body = "您好 <%mail%>，欢迎";
  message.contentType = "text/plain";
  message.charSet = "gb2312";
  message.fromName = "我";
  message.fromAddress = "me@x.cn";
  return message;
}

// Sends and waits on the event loop, which the sending never holds up.
QList<QVariant> SendAndWait(TestMail& mail) {
  QSignalSpy finished(&mail, &TestMail::Finished);
  mail.Start();
  // On timeout the list is empty, so value(0) reads false and value(1) reads empty, which fails
  // the checks instead of hanging.
  if (!finished.wait(30000)) return {};
  return finished.takeFirst();
}

}  // namespace

class TestMailTest : public QObject {
  Q_OBJECT

 private slots:
  // To the user's own address, or one typed: the token is always the
  // user's address, and the server's answer comes back.
  void ArrivesWithTheUsersAddressInPlaceOfTheToken_data() {
    QTest::addColumn<QString>("recipient");
    QTest::newRow("own address") << QStringLiteral("me@x.cn");
    QTest::newRow("typed address") << QStringLiteral("colleague@x.cn");
  }
  void ArrivesWithTheUsersAddressInPlaceOfTheToken() {
    QFETCH(QString, recipient);
    AiosmtpdServer server(QStringLiteral("u"), QStringLiteral("p"), {QStringLiteral("--auth-required")});
    QVERIFY(server.Port() > 0);
    // The third argument is the address that fills the token; the fourth is where the message
    // goes.
    TestMail mail(At(server.Port()), Message(), "me@x.cn", recipient.toStdString());
    const QList<QVariant> outcome = SendAndWait(mail);
    QCOMPARE(outcome.value(0).toBool(), true);
    QCOMPARE(outcome.value(1).toString(), QStringLiteral("250 2.0.0 Saved"));
    QCOMPARE(server.MessageCount(), 1);
    QVERIFY(server.Envelope(1).contains(QStringLiteral("RCPT TO:<%1>").arg(recipient)));
    const QJsonObject parsed = ReadWithPythonEmail(server.MessagePath(1));
    QCOMPARE(parsed.value(QStringLiteral("body")).toString(), QStringLiteral("您好 me@x.cn，欢迎\n"));
  }

  void RefusalShowsTheServersReply() {
    AiosmtpdServer server(QStringLiteral("u"), QStringLiteral("p"),
                          {QStringLiteral("--refuse"), QStringLiteral("me@x.cn")});
    QVERIFY(server.Port() > 0);
    TestMail mail(At(server.Port()), Message(), "me@x.cn", "me@x.cn");
    const QList<QVariant> outcome = SendAndWait(mail);
    QCOMPARE(outcome.value(0).toBool(), false);
    QVERIFY2(outcome.value(1).toString().contains(QStringLiteral("550")), qPrintable(outcome.value(1).toString()));
    // A refused message leaves nothing stored on the server.
    QCOMPARE(server.MessageCount(), 0);
  }

  void NoServerSetSaysSo() {
    TestMail mail(At(0), Message(), "me@x.cn", "me@x.cn");
    const QList<QVariant> outcome = SendAndWait(mail);
    QCOMPARE(outcome.value(0).toBool(), false);
    // Checks only that the reply names the SMTP server.
    QVERIFY(outcome.value(1).toString().contains(QStringLiteral("SMTP服务器")));
  }
};

namespace {
const RegisterTest<TestMailTest> registered;
}

}  // namespace campaign::testing

#include "TestMailTest.moc"
