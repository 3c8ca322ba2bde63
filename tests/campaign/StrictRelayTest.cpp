// The campaign's own messages, as a run composes them row by row, through a
// private Postfix that is strict where real relays are: 8-bit bytes only
// when declared, encodings only where MIME allows them, a small size limit,
// a login over TLS. What it delivers is read back with Python's email
// package, the way a recipient's mail reader would.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "MimeMessageReader.h"
#include "PostfixInstance.h"
#include "RunRecorder.h"
#include "TestRegistry.h"
#include "campaign/CampaignRun.h"
#include "mail/MimeContent.h"
#include "smtp/Smtp.h"

namespace campaign::testing {

namespace {

using support::PostfixInstance;

constexpr const char* kSender = "sender@example.com";

PostfixInstance& Postfix() { return PostfixInstance::Shared(BULKMAIL_TEST_CERTS_DIR); }

// The settings tab as a user fills it for a provider that wants STARTTLS
// and a login; the greeting name is the program's own choice.
SendSettings RelaySettings(const std::string& fromName) {
  SendSettings settings;
  settings.host = "localhost";
  settings.port = Postfix().SmtpPort();
  settings.security = smtp::TUseTLS::utUseExplicitTLS;
  settings.user = PostfixInstance::kLogin;
  settings.password = PostfixInstance::kPassword;
  settings.fromAddress = kSender;
  settings.fromName = fromName;
  return settings;
}

// Every row's client as the window makes it: the campaign's time limits,
// and the test CA trusted besides the system's issuers.
CampaignRun::ClientFactory WindowLikeClients() {
  return [] {
    std::unique_ptr<smtp::TSMTP> client = NewCampaignClient();
    client->SetTlsCaFile(std::string(BULKMAIL_TEST_CERTS_DIR) + "/ca.pem");
    client->SetConnectTimeout(20000);
    client->SetReadTimeout(20000);
    return client;
  };
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The outcome as one line, for a failure message.
QByteArray Describe(const RowOutcome& outcome) {
  return (QString::number(int(outcome.result)) + QLatin1Char(' ') + FromUtf8(std::string(CauseName(outcome.reason.cause))) +
          QLatin1Char(' ') + ReasonDetail(outcome.reason))
      .toUtf8();
}

// One session's summary line from Postfix's log.
QByteArray SessionLine(std::size_t logFrom) {
  return QByteArray::fromStdString(Postfix().SessionEnd(logFrom));
}

}  // namespace

class StrictRelayTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    if (!Postfix().Problem().empty()) QSKIP(Postfix().Problem().c_str());
    deliveredBefore_ = Postfix().Delivered(0, std::chrono::milliseconds(0)).size();
    logBefore_ = Postfix().Log().size();
  }
  void cleanup() {
    if (QTest::currentTestFailed()) std::cerr << "Postfix's log of this test:\n" << Postfix().Log().substr(logBefore_);
  }

  // Each kind of message the content panel can make goes through: the
  // relay answers 250 to the final dot and delivers it, and the reader sees
  // the subject, the sender's name and the text as typed, without defects.
  void ComposedMessagesAreAcceptedAndReadAsTyped_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("charset");  // of the text the reader shows
    QTest::addColumn<QString>("attachment");  // a file name, or none

    QTest::newRow("GB2312 HTML") << QStringLiteral("新年促销 八折优惠") << QStringLiteral("张三商城")
                                 << QStringLiteral("text/html")
                                 << QStringLiteral("<p>您好，<%mail%>！</p>\n<p>全场八折，欢迎光临。</p>")
                                 << QStringLiteral("gb2312") << QString();
    QTest::newRow("GBK character") << QStringLiteral("王喆的来信") << QStringLiteral("王喆")
                                   << QStringLiteral("text/plain") << QStringLiteral("王喆向 <%mail%> 问好。")
                                   << QStringLiteral("gbk") << QString();
    // GBK proper has no euro sign: the text goes out in UTF-8.
    QTest::newRow("GBK character and euro") << QStringLiteral("喆 报价 €99") << QStringLiteral("王喆")
                                            << QStringLiteral("text/plain")
                                            << QStringLiteral("王喆报价：€99，收件人 <%mail%>")
                                            << QStringLiteral("utf-8") << QString();
    QTest::newRow("emoji") << QStringLiteral("🎉 新年大促") << QStringLiteral("小店😀")
                           << QStringLiteral("text/html") << QStringLiteral("<p>🎁 送给 <%mail%></p>")
                           << QStringLiteral("utf-8") << QString();
    QTest::newRow("plain text") << QStringLiteral("Monthly report") << QStringLiteral("Reports")
                                << QStringLiteral("text/plain")
                                << QStringLiteral("Dear <%mail%>,\n\nthe report is ready.\n.\nA line of a dot.")
                                << QStringLiteral("gb2312") << QString();
    QTest::newRow("line over 998 bytes")
        << QStringLiteral("长行") << QStringLiteral("张三") << QStringLiteral("text/plain")
        << QStringLiteral("<%mail%> ") + QString(1200, QLatin1Char('a')) + QStringLiteral(" 结尾\n") +
               QString(700, QChar(0x4e2d))
        << QStringLiteral("gb2312") << QString();
    QTest::newRow("attachment with a Chinese name")
        << QStringLiteral("价格表") << QStringLiteral("张三") << QStringLiteral("text/plain")
        << QStringLiteral("附件是价格表，<%mail%>。") << QStringLiteral("gb2312") << QStringLiteral("二〇二七年价格表.pdf");
  }
  void ComposedMessagesAreAcceptedAndReadAsTyped() {
    QFETCH(QString, subject);
    QFETCH(QString, fromName);
    QFETCH(QString, contentType);
    QFETCH(QString, body);
    QFETCH(QString, charset);
    QFETCH(QString, attachment);
    const QByteArray attachmentBytes("%PDF-1.4\n\x00\xff\r\n.\r\n", 16);
    QTemporaryDir files;
    MessageTemplate message;
    message.subject = Utf8(subject);
    message.fromName = Utf8(fromName);
    message.fromAddress = kSender;
    message.contentType = Utf8(contentType);
    message.charSet = "gb2312";  // the content panel's own
    message.body = Utf8(QString(body).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    if (mail::IsHtmlContentType(message.contentType)) message.plainAlternative = PlainTextOfHtml(message.body);
    if (!attachment.isEmpty()) {
      const QString path = files.filePath(attachment);
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(attachmentBytes);
      out.close();
      AttachmentList list;
      QVERIFY(list.Add({path}).isEmpty());
      message.attachments = list.Files();
    }
    const std::string to = "reader@example.org";

    CampaignRun run({{0, "读者", to}}, RelaySettings(message.fromName), message, WindowLikeClients());
    RunRecorder recorder(run);
    run.Start();
    run.Wait();
    QVERIFY2(recorder.LastOutcome(0).result == RowResult::Sent, Describe(recorder.LastOutcome(0)).constData());

    const std::vector<std::string> delivered = NewlyDelivered(1);
    QCOMPARE(delivered.size(), std::size_t(1));
    const support::MimeView view = support::ReadMimeMessage(delivered[0], BULKMAIL_TEST_SUPPORT_DIR);
    QCOMPARE(view.defects, 0);
    QCOMPARE(FromUtf8(view.subject), subject);
    QCOMPARE(view.from.size(), std::size_t(1));
    QCOMPARE(FromUtf8(view.from[0].first), fromName);
    QCOMPARE(view.from[0].second, std::string(kSender));
    QCOMPARE(view.to.size(), std::size_t(1));
    QCOMPARE(view.to[0].second, to);
    // The text a reader shows: the HTML part of an HTML message.
    QVERIFY(!view.texts.empty());
    const support::MimeText& shown = view.texts.back();
    QCOMPARE(FromUtf8(shown.contentType), contentType);
    QCOMPARE(FromUtf8(shown.charset), charset);
    QCOMPARE(FromUtf8(shown.text).trimmed(), QString(body).replace(QStringLiteral("<%mail%>"), FromUtf8(to)));
    if (attachment.isEmpty()) {
      QVERIFY(view.attachments.empty());
    } else {
      QCOMPARE(view.attachments.size(), std::size_t(1));
      QCOMPARE(FromUtf8(view.attachments[0].fileName), attachment);
      QCOMPARE(QByteArray::fromStdString(view.attachments[0].bytes), attachmentBytes);
    }
  }

  // A message over the relay's SIZE fails its row before DATA, with both
  // sizes in the reason the window shows; the session never began a mail
  // transaction.
  void OversizedMessageFailsItsRowBeforeData() {
    MessageTemplate message;
    message.subject = Utf8(QStringLiteral("大邮件"));
    message.fromAddress = kSender;
    message.contentType = "text/plain";
    message.charSet = "gb2312";
    QString body;
    while (std::size_t(body.size()) <= PostfixInstance::kSizeLimit) {
      body += QString(70, QChar(0x5927)) + QStringLiteral("\r\n");
    }
    message.body = Utf8(body);

    CampaignRun run({{0, "", "big@example.org"}}, RelaySettings(""), message, WindowLikeClients());
    RunRecorder recorder(run);
    run.Start();
    run.Wait();
    const RowOutcome outcome = recorder.LastOutcome(0);
    QVERIFY2(outcome.result == RowResult::Failed, Describe(outcome).constData());
    QCOMPARE(outcome.reason.cause, FailureCause::Size);
    const QString detail = ReasonDetail(outcome.reason);
    const QRegularExpressionMatch sizes =
        QRegularExpression(QStringLiteral("邮件大小 (\\d+) 字节，超过服务器允许的 (\\d+) 字节")).match(detail);
    QVERIFY2(detail.startsWith(QStringLiteral("邮件过大：")) && sizes.hasMatch(), qPrintable(detail));
    QVERIFY2(sizes.captured(1).toULongLong() > PostfixInstance::kSizeLimit, qPrintable(detail));
    QCOMPARE(sizes.captured(2).toULongLong(), static_cast<qulonglong>(PostfixInstance::kSizeLimit));

    // Postfix counts a DATA whose message it refused as well, so the
    // proof is that no MAIL FROM came: the client judged the size itself.
    const QByteArray session = SessionLine(logBefore_);
    QVERIFY2(session.contains(" auth=1"), session.constData());
    QVERIFY2(!session.contains(" mail="), session.constData());
    QVERIFY2(!session.contains(" data="), session.constData());
    QVERIFY(NewlyDelivered(1, std::chrono::milliseconds(500)).empty());
  }

 private:
  // The messages delivered since the test began, waiting up to `wait` for
  // `count` of them.
  std::vector<std::string> NewlyDelivered(std::size_t count,
                                          std::chrono::milliseconds wait = std::chrono::seconds(20)) const {
    std::vector<std::string> all = Postfix().Delivered(deliveredBefore_ + count, wait);
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(deliveredBefore_, all.size())));
    return all;
  }

  std::size_t deliveredBefore_ = 0;
  std::size_t logBefore_ = 0;
};

namespace {
const RegisterTest<StrictRelayTest> registered;
}

}  // namespace campaign::testing

#include "StrictRelayTest.moc"
