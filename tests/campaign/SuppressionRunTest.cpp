#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <string>
#include <vector>

#include "AiosmtpdServer.h"
#include "FakeSmtpServer.h"
#include "RowScripts.h"
#include "RunFixture.h"
#include "SmtpScript.h"
#include "TestRegistry.h"
#include "campaign/CampaignSession.h"
#include "campaign/ReasonsCsv.h"
#include "campaign/SuppressionList.h"

namespace campaign::testing {

namespace {

// Runs the session's campaign to its end and gives the end.
RunEnd SendAll(CampaignSession& session, const SendSettings& settings) {
  QSignalSpy finished(&session, &CampaignSession::Finished);
  session.Start(settings);
  if (finished.isEmpty() && !finished.wait(30000)) return RunEnd{true, false, QStringLiteral("timed out"), {}};
  return finished.takeFirst().at(0).value<RunEnd>();
}

}  // namespace

// What the list of addresses that get no more mail does to a campaign.
class SuppressionRunTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    list_ = std::make_unique<SuppressionList>(folder_->filePath(QStringLiteral("suppression.sqlite")));
  }
  void cleanup() { list_.reset(); }

  // A listed address is not sent to, whatever the case of its domain; the
  // summary says how many were skipped, the reasons name them, and the
  // failure log, which is for sending again, does not.
  void ListedRowsAreSkippedAndSaidSo() {
    list_->Add("r1@X.CN", SuppressionKind::Unsubscribed, "<u@x.cn>");
    list_->Add("r3@x.cn", SuppressionKind::HardBounce, "earlier");
    support::FakeSmtpServer server({Delivered("r0@x.cn"), Delivered("r2@x.cn")});
    CampaignSession session(nullptr);
    session.SetSuppression(list_.get(), {});
    session.Begin({{0, "a", "r0@x.cn"}, {1, "b", "r1@x.cn"}, {2, "c", "r2@x.cn"}, {3, "d", "r3@x.cn"}}, Message(), {});
    const RunEnd end = SendAll(session, PointAt(server.Port()));
    QVERIFY(server.Finish());
    QCOMPARE(server.Accepted(), std::size_t{2});

    QCOMPARE(session.Skipped(), 2);
    const QString summary = session.Summary(end);
    QCOMPARE(summary, QStringLiteral("邮件发送完毕！成功 2，失败 0，未知 0，跳过 2 个退订或退信地址"));
    QVERIFY(session.FailedLines().empty());
    const std::vector<FailureRecord> reasons = ReadFailureCsv(session.FailureCsv());
    QCOMPARE(reasons.size(), std::size_t{2});
    QCOMPARE(reasons[0].address, std::string("r1@x.cn"));
    QCOMPARE(reasons[0].reason.cause, FailureCause::Suppressed);
    QCOMPARE(ReasonLabel(reasons[0].reason), QStringLiteral("已退订"));
    QCOMPARE(ReasonLabel(reasons[1].reason), QStringLiteral("已退信"));
    // What went out is remembered, so that a later bounce may act on it.
    QVERIFY(list_->WasSentTo("r0@x.cn"));
    QVERIFY(!list_->WasSentTo("r1@x.cn"));
  }

  void IgnoringTheListSendsToEveryRow() {
    list_->Add("r0@x.cn", SuppressionKind::Manual, "");
    support::FakeSmtpServer server({Delivered("r0@x.cn")});
    CampaignSession session(nullptr);
    session.SetSuppression(list_.get(), {false, true});
    session.Begin({{0, "a", "r0@x.cn"}}, Message(), {});
    const RunEnd end = SendAll(session, PointAt(server.Port()));
    QVERIFY(server.Finish());
    QCOMPARE(session.Summary(end), QStringLiteral("邮件发送完毕！成功 1，失败 0，未知 0，跳过 0 个退订或退信地址"));
  }

  // A real server's "550 5.1.1" lists the mailbox as a hard bounce; its
  // "550 5.7.1" refuses by policy and lists nothing; the setting can turn
  // the listing off.
  void UnknownMailboxFromTheRunIsListed_data() {
    QTest::addColumn<bool>("addHardBounces");
    QTest::newRow("setting on") << true;
    QTest::newRow("setting off") << false;
  }

  void UnknownMailboxFromTheRunIsListed() {
    QFETCH(bool, addHardBounces);
    AiosmtpdServer server(QStringLiteral("u"), QStringLiteral("p"),
                          {QStringLiteral("--refuse"), QStringLiteral("gone@x.cn"), QStringLiteral("--refuse-policy"),
                           QStringLiteral("policy@x.cn")});
    QVERIFY(server.Port() > 0);
    CampaignSession session(nullptr);
    session.SetSuppression(list_.get(), {true, addHardBounces});
    MessageTemplate message = Message();
    message.subject = "spring sale";
    session.Begin({{0, "", "ok@x.cn"}, {1, "", "gone@x.cn"}, {2, "", "policy@x.cn"}}, message, {});
    SendAll(session, PointAt(server.Port()));

    QCOMPARE(session.RowAt(1)->reason.enhancedCode, std::string("5.1.1"));
    QCOMPARE(session.RowAt(2)->reason.enhancedCode, std::string("5.7.1"));
    QCOMPARE(list_->Contains("gone@x.cn"), addHardBounces);
    QVERIFY(!list_->Contains("policy@x.cn"));
    QVERIFY(!list_->Contains("ok@x.cn"));
    if (addHardBounces) {
      const SuppressionEntry entry = list_->Search("gone@").at(0);
      QCOMPARE(entry.kind, SuppressionKind::HardBounce);
      QVERIFY2(entry.source.find("spring sale") != std::string::npos, entry.source.c_str());
    }
  }

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<SuppressionList> list_;
};

namespace {
const RegisterTest<SuppressionRunTest> registered;
}

}  // namespace campaign::testing

#include "SuppressionRunTest.moc"
