#include <QtTest>
#include <functional>
#include <vector>

#include "TestRegistry.h"
#include "campaign/AttachmentList.h"
#include "campaign/RowOutcome.h"
#include "platform/TransportErrors.h"
#include "smtp/SmtpErrors.h"

namespace campaign::testing {

class RowOutcomeTest : public QObject {
  Q_OBJECT

 private slots:
  // What the client raises becomes a reason with the server's own words.
  void DescribesTheExceptionInFlight() {
    smtp::TSMTPEnhancedCode code;
    code.SetReplyAsStr("5.7.8");
    const FailureReason refusal =
        DescribeFailure(smtp::ESMTPReplyError("Authentication failed\r\nsee help\r\n", 535, code));
    QCOMPARE(refusal, (FailureReason{"ESMTPReplyError", 535, "5.7.8", "Authentication failed see help"}));
    const FailureReason lost = DescribeFailure(platform::EReadTimeout());
    QCOMPARE(QString::fromStdString(lost.errorClass), QStringLiteral("EReadTimeout"));
    QCOMPARE(lost.code, 0);
  }

  // Whatever raised it, the reason reads as written in the window: the
  // client's own Chinese texts (UTF-8 in the exception) and a server's GBK
  // text alike.
  void ReasonReadsAsWritten() {
    struct Case {
      const char* name;
      std::function<FailureReason()> describe;
      QString detail;
    };
    const std::vector<Case> cases = {
        {"size over the limit", [] { return DescribeFailure(smtp::EMessageTooLarge(2048, 1024)); },
         QStringLiteral("邮件过大：邮件大小 2048 字节，超过服务器允许的 1024 字节")},
        {"certificate", [] { return DescribeFailure(platform::ETlsError(platform::TlsFailure::kExpired, "x509")); },
         QStringLiteral("发送失败：TLS 连接失败：服务器证书已过期：x509")},
        {"no login offered", [] { return DescribeFailure(smtp::ELoginNotOffered()); },
         QStringLiteral("发送失败：服务器不支持登录（未提供 PLAIN 或 LOGIN 认证方式）")},
        {"server's GBK text",
         [] {
           return DescribeFailure(
               smtp::ESMTPReplyError("\xd3\xca\xcf\xe4\xb2\xbb\xb4\xe6\xd4\xda\r\n", 550, smtp::TSMTPEnhancedCode()));
         },
         QStringLiteral("服务器拒绝 (550)：邮箱不存在")},
        {"attachment gone", [] { return DescribeFailure(EAttachmentUnreadable("\xb8\xbd\xbc\xfe x.pdf")); },
         QStringLiteral("发送失败：附件 x.pdf")},
    };
    for (const Case& c : cases) {
      const QString detail = ReasonDetail(c.describe());
      QVERIFY2(detail == c.detail, qPrintable(QString::fromLatin1(c.name) + QStringLiteral(": ") + detail));
    }
  }

  void JudgesAndNamesTheReason_data() {
    QTest::addColumn<QString>("errorClass");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("enhanced");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("loggingIn");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    const QString reply = QStringLiteral("ESMTPReplyError");
    QTest::newRow("wrong password") << reply << 535 << QStringLiteral("5.7.8") << QByteArray("Authentication failed") << true
                          << int(FailureKind::Login) << QStringLiteral("认证失败 (535 5.7.8)");
    QTest::newRow("login needed at MAIL") << reply << 530 << QStringLiteral("5.7.0") << QByteArray("Authentication required") << false
                                << int(FailureKind::Login) << QStringLiteral("认证失败 (530 5.7.0)");
    QTest::newRow("unknown recipient") << reply << 550 << QStringLiteral("5.1.1") << QByteArray("no such user") << false
                             << int(FailureKind::Permanent) << QStringLiteral("收件人被拒绝 (550 5.1.1)");
    QTest::newRow("relaying denied is no quota") << reply << 550 << QStringLiteral("5.7.1") << QByteArray("Relaying denied") << false
                                       << int(FailureKind::Permanent) << QStringLiteral("服务器拒绝 (550 5.7.1)");
    QTest::newRow("daily quota") << reply << 550 << QStringLiteral("5.7.1") << QByteArray("Daily user sending quota exceeded") << false
                       << int(FailureKind::Quota) << QStringLiteral("账号受限或超出发送配额 (550 5.7.1)");
    QTest::newRow("blocked as spam, GBK text") << reply << 550 << QStringLiteral("5.7.0") << QByteArray("\xc0\xac\xbb\xf8\xd3\xca\xbc\xfe")
                                     << false << int(FailureKind::Quota)
                                     << QStringLiteral("账号受限或超出发送配额 (550 5.7.0)");
    QTest::newRow("554 5.7.1") << reply << 554 << QStringLiteral("5.7.1") << QByteArray("Message rejected") << false
                     << int(FailureKind::Quota) << QStringLiteral("账号受限或超出发送配额 (554 5.7.1)");
    QTest::newRow("slow down") << reply << 421 << QStringLiteral("4.7.0") << QByteArray("Too many connections") << false
                     << int(FailureKind::Rate) << QStringLiteral("发送过于频繁 (421 4.7.0)");
    QTest::newRow("greylisted") << reply << 451 << QStringLiteral("4.7.1") << QByteArray("Greylisted") << false << int(FailureKind::Rate)
                      << QStringLiteral("发送过于频繁 (451 4.7.1)");
    QTest::newRow("mailbox busy") << reply << 450 << QStringLiteral("") << QByteArray("busy") << false << int(FailureKind::Temporary)
                        << QStringLiteral("服务器暂时拒绝 (450)");
    QTest::newRow("server gone") << QStringLiteral("EConnClosedGracefully") << 0 << QStringLiteral("") << QByteArray("") << false
                       << int(FailureKind::Temporary) << QStringLiteral("连接被服务器关闭");
    QTest::newRow("no answer") << QStringLiteral("EReadTimeout") << 0 << QStringLiteral("") << QByteArray("") << false << int(FailureKind::Temporary)
                     << QStringLiteral("服务器无响应");
    QTest::newRow("refused connect") << QStringLiteral("ESocketError") << 0 << QStringLiteral("") << QByteArray("") << false << int(FailureKind::Temporary)
                           << QStringLiteral("连接失败");
    QTest::newRow("over the server's size") << QStringLiteral("EMessageTooLarge") << 0 << QStringLiteral("") << QByteArray("")
                                           << false << int(FailureKind::Permanent) << QStringLiteral("邮件过大");
    QTest::newRow("bad address") << QStringLiteral("EEmailParseError") << 0 << QStringLiteral("") << QByteArray("") << false << int(FailureKind::Permanent)
                       << QStringLiteral("发送失败");
  }

  void JudgesAndNamesTheReason() {
    QFETCH(QString, errorClass);
    QFETCH(int, code);
    QFETCH(QString, enhanced);
    QFETCH(QByteArray, text);
    QFETCH(bool, loggingIn);
    QFETCH(int, kind);
    QFETCH(QString, label);
    const FailureReason reason{errorClass.toStdString(), code, enhanced.toStdString(), text.toStdString()};
    QCOMPARE(int(ClassifyFailure(reason, loggingIn)), kind);
    QCOMPARE(ReasonLabel(reason), label);
  }
};

namespace {
const RegisterTest<RowOutcomeTest> registered;
}

}  // namespace campaign::testing

#include "RowOutcomeTest.moc"
