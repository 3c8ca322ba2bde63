// Addresses as users write them, from the import to what a real server
// sees in RCPT TO: exactly the address the row holds, or nothing at all.
#include <QtTest>
#include <set>
#include <string>
#include <vector>

#include "AiosmtpdServer.h"
#include "Gbk.h"
#include "RunFixture.h"
#include "RunRecorder.h"
#include "TestRegistry.h"
#include "campaign/CampaignRun.h"
#include "platform/System.h"
#include "recipients/FileImport.h"
#include "recipients/RecipientList.h"
#include "smtp/Smtp.h"

namespace campaign::testing {

namespace {

using namespace std::string_literals;

CampaignRun::ClientFactory Client() {
  return [] {
    std::unique_ptr<smtp::TSMTP> client = NewCampaignClient();
    client->SetReadTimeout(10000);
    return client;
  };
}

std::vector<RunRow> RowsOf(const recipients::TRecipientList& list, std::vector<RunRow> rows = {}) {
  for (const recipients::TRecipientItem& item : list.Rows()) {
    rows.push_back({static_cast<int>(rows.size()), item.name, item.address});
  }
  return rows;
}

// Every RCPT TO the server saw, over all its messages.
std::multiset<std::string> RecipientsSeen(const AiosmtpdServer& server) {
  std::multiset<std::string> seen;
  for (int n = 1; n <= server.MessageCount(); ++n) {
    for (const QString& line : server.Envelope(n)) {
      if (line.startsWith(QStringLiteral("RCPT TO:"))) seen.insert(line.toStdString());
    }
  }
  return seen;
}

}  // namespace

class AddressToWireTest : public QObject {
  Q_OBJECT

 private slots:
  // One file with each kind of line, and one table cell holding a command:
  // the server sees one RCPT per parsed address and nothing else.
  void ImportedAddressesReachTheServerExactlyAsParsed() {
    platform::ScopedSystem chinese(platform::ScopedSystem::SimplifiedChinese());
    const std::string file =
        "zhang san@qq.com\r\n"                       // a space inside: refused
        "a@x.test, b@x.test; c@x.test\r\n"           // several on a line
        "\"张三\" <d@x.test>; \"李四\" <e@x.test>\r\n"  // an Outlook paste
        "user@例子.中国\r\n"                          // an international domain
        "f@x.test\0\r\n"s                             // a NUL: refused, the rest read
        + std::string(65, 'u') + "@x.test\r\n"        // a user part too long
        + "g@x.test\r\n";
    recipients::TRecipientList list;
    const recipients::ImportSummary summary = recipients::ImportAddressText(list, file);
    QCOMPARE(summary.invalid, size_t(3));
    QCOMPARE(summary.splitLines, size_t(2));
    // A table cell whose text would end the RCPT line and start a command.
    recipients::TRecipientList table;
    std::vector<recipients::TableRow> cells(2);
    cells[0].line = 1;
    cells[0].Set(0, "坏");
    cells[0].Set(1, "a@x.test\r\nRCPT TO:<evil@x.test>");
    cells[1].line = 2;
    cells[1].Set(0, "好");
    cells[1].Set(1, "h@x.test");
    const recipients::ImportSummary tableSummary = recipients::RunTableImport(cells, {0, 1, false}, table);
    QCOMPARE(tableSummary.invalid, size_t(1));
    const std::vector<RunRow> rows = RowsOf(table, RowsOf(list));

    AiosmtpdServer server(QStringLiteral("u"), QStringLiteral("p"), {});
    QVERIFY(server.Port() > 0);
    CampaignRun run(rows, PointAt(server.Port(), "me@x.test"), Message("utf-8", "me@x.test"), Client());
    RunRecorder recorder(run);
    run.Start();
    run.Wait();
    for (const RunRow& row : rows) QCOMPARE(recorder.LastOutcome(row.index).result, RowResult::Sent);
    const std::multiset<std::string> expected = {
        "RCPT TO:<a@x.test>", "RCPT TO:<b@x.test>", "RCPT TO:<c@x.test>",
        "RCPT TO:<d@x.test>", "RCPT TO:<e@x.test>", "RCPT TO:<user@xn--fsqu00a.xn--fiqs8s>",
        "RCPT TO:<g@x.test>", "RCPT TO:<h@x.test>",
    };
    QCOMPARE(RecipientsSeen(server), expected);
  }

  // Rows that did not come through the import (an old list, an edit) and
  // hold no bare address fail before anything is sent, with their reason.
  void StoredAddressesThatAreNotBareFailTheirRow_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a space inside") << QByteArray("zhang san@qq.com") << QStringLiteral("邮件地址中含有空格");
    QTest::newRow("CR LF and a command") << QByteArray("a@x.test\r\nRCPT TO:<evil@x.test>")
                                         << QStringLiteral("邮件地址中含有换行符");
    QTest::newRow("a display name") << QByteArray(support::Gbk("张三 <z@x.test>").c_str())
                                    << QStringLiteral("不能带姓名或尖括号");
    QTest::newRow("a NUL") << QByteArray("f@x.te\0st", 9) << QStringLiteral("NUL");
    QTest::newRow("a user part beyond ASCII") << QByteArray(support::Gbk("用户@x.test").c_str())
                                              << QStringLiteral("收件人地址含非 ASCII 字符，服务器不支持 SMTPUTF8");
  }

  void StoredAddressesThatAreNotBareFailTheirRow() {
    QFETCH(QByteArray, address);
    QFETCH(QString, reason);
    platform::ScopedSystem chinese(platform::ScopedSystem::SimplifiedChinese());
    AiosmtpdServer server(QStringLiteral("u"), QStringLiteral("p"), {});
    QVERIFY(server.Port() > 0);
    const std::vector<RunRow> rows = {{0, "bad", address.toStdString()}, {1, "good", "ok@x.test"}};
    CampaignRun run(rows, PointAt(server.Port(), "me@x.test"), Message("utf-8", "me@x.test"), Client());
    RunRecorder recorder(run);
    run.Start();
    run.Wait();
    const RowOutcome bad = recorder.LastOutcome(0);
    QCOMPARE(bad.result, RowResult::Failed);
    const QString text = QString::fromStdString(platform::System::AnsiCodePage().ToUtf8(bad.reason.text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QCOMPARE(recorder.LastOutcome(1).result, RowResult::Sent);
    QCOMPARE(RecipientsSeen(server), (std::multiset<std::string>{"RCPT TO:<ok@x.test>"}));
  }
};

namespace {
const RegisterTest<AddressToWireTest> registered;
}

}  // namespace campaign::testing

#include "AddressToWireTest.moc"
