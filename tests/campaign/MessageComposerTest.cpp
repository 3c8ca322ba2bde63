#include <QtTest>
#include <string>

#include "TestRegistry.h"
#include "campaign/MessageComposer.h"
#include "platform/System.h"

namespace campaign::testing {

namespace {

std::string Gbk(const char* utf8) { return platform::System::AnsiCodePage().FromUtf8(utf8); }

QStringList HeaderLines(const mail::TMessage& message) {
  QStringList lines;
  for (const std::string& line : message.ExtraHeaders().Lines()) lines << QString::fromStdString(line);
  return lines;
}

MessageTemplate Filled() {
  MessageTemplate message;
  message.subject = Gbk("通知");
  message.body = "Hi <%mail%>\r\nbye";
  message.contentType = "text/plain";
  message.charSet = "gb2312";
  message.fromName = "Li";
  message.fromAddress = "me@x.cn";
  return message;
}

}  // namespace

class MessageComposerTest : public QObject {
  Q_OBJECT

 private slots:
  void ReceiptLine_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QByteArray>("replyTo");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QStringList>("expected");
    const QByteArray reply("r@x.cn");
    QTest::newRow("Chinese name as encoded words")
        << true << reply << QByteArray::fromStdString(Gbk("张三"))
        << QStringList{QStringLiteral("Disposition-Notification-To: =?GB2312?B?1cXI/Q==?= <r@x.cn>")};
    QTest::newRow("quote in a name is escaped")
        << true << reply << QByteArray("Li \"Boss\" Wang")
        << QStringList{QStringLiteral("Disposition-Notification-To: \"Li \\\"Boss\\\" Wang\" <r@x.cn>")};
    QTest::newRow("no name: the bare address")
        << true << reply << QByteArray() << QStringList{QStringLiteral("Disposition-Notification-To: r@x.cn")};
    QTest::newRow("no reply address: no line") << true << QByteArray() << QByteArray("Li") << QStringList{};
    QTest::newRow("not requested: no line") << false << reply << QByteArray("Li") << QStringList{};
  }

  void ReceiptLine() {
    QFETCH(bool, ticked);
    QFETCH(QByteArray, replyTo);
    QFETCH(QByteArray, name);
    QFETCH(QStringList, expected);
    MessageTemplate message = Filled();
    message.requestReceipt = ticked;
    message.receiptAddress = replyTo.toStdString();
    message.fromName = name.toStdString();
    QCOMPARE(HeaderLines(*ComposeRowMessage(message, "a@x.cn", "a")), expected);
  }

  // Each row gets a message of its own: nothing of one row reaches the next.
  void EveryRowStartsFresh() {
    const MessageTemplate message = Filled();
    const auto first = ComposeRowMessage(message, "a@x.cn", "a");
    const auto second = ComposeRowMessage(message, "b@x.cn", "b");
    QCOMPARE(second->Recipients().Count(), 1);
    QCOMPARE(second->Recipients().Item(0).Address(), std::string("b@x.cn"));
    QCOMPARE(first->Body(), (std::vector<std::string>{"Hi a@x.cn", "bye"}));
    QCOMPARE(second->Body(), (std::vector<std::string>{"Hi b@x.cn", "bye"}));
    QCOMPARE(second->Subject(), Gbk("通知"));
    QCOMPARE(second->ContentType(), std::string("text/plain"));
    QCOMPARE(second->CharSet(), std::string("gb2312"));
    QCOMPARE(second->From().Address(), std::string("me@x.cn"));
    QCOMPARE(second->From().Name(), std::string("Li"));
    QCOMPARE(second->AttachmentEncoding(), std::string("UUE"));
    QVERIFY(second->ConvertPreamble());
  }

  void AddressThatCannotBeARecipientFails_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("line break smuggles a command") << QByteArray("a@x.cn\r\nRCPT TO:<b@y.cn>");
    QTest::newRow("lone LF") << QByteArray("a@x.cn\nDATA");
  }

  void AddressThatCannotBeARecipientFails() {
    QFETCH(QByteArray, address);
    bool failed = false;
    try {
      ComposeRowMessage(Filled(), address.toStdString(), "a");
    } catch (const std::exception&) {
      failed = true;
    }
    QVERIFY(failed);
  }
};

namespace {
const RegisterTest<MessageComposerTest> registered;
}

}  // namespace campaign::testing

#include "MessageComposerTest.moc"
