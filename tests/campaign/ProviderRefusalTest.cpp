#include <QtTest>
#include <string>
#include <vector>

#include "FakeSmtpServer.h"
#include "RunFixture.h"
#include "RowScripts.h"
#include "RunRecorder.h"
#include "SmtpScript.h"
#include "TestRegistry.h"
#include "campaign/CampaignRun.h"
#include "smtp/Smtp.h"

namespace campaign::testing {

namespace {

// Every row to one address: which connection takes which row is the
// threads' affair, and the scripts need not guess it.
constexpr const char* kTo = "r@x.cn";

std::vector<RunRow> Rows(int count) {
  std::vector<RunRow> rows;
  for (int i = 0; i < count; ++i) rows.push_back({i, {}, kTo});
  return rows;
}

CampaignRun::ClientFactory ShortReads() {
  return [] {
    std::unique_ptr<smtp::TSMTP> client = NewCampaignClient();
    client->SetReadTimeout(5000);
    return client;
  };
}

// The provider answers MAIL FROM so.
support::SmtpScript AtSender(std::string_view reply) {
  support::SmtpScript s;
  Greet(s).Hear("RSET").Say("250 ok").Hear("MAIL FROM:<me@x.cn>").Say(reply);
  return Quit(s);
}

// The provider answers DATA so, as 163 and QQ do once they have seen the
// content's first bytes.
// The run stops at such a refusal and cuts its connections at once: no
// QUIT follows.
support::SmtpScript AtData(std::string_view reply) {
  support::SmtpScript s;
  Envelope(Greet(s), kTo).Say("250 ok").Hear("DATA").Say("354 go ahead").HearAnyMessage().Say(reply);
  return s;
}

}  // namespace

// The Chinese providers' refusals said in their own codes: each is read as
// what it means for the run, with scripted replies in the providers' words.
class ProviderRefusalTest : public QObject {
  Q_OBJECT

 private slots:
  void RefusalsThatEndTheRun_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("atData");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("reason");
    QTest::newRow("163 content judged spam")
        << QByteArray("554 DT:SPM 163 smtp10,DsCowAD3 1690000000 http://mail.163.com/help/help_spam_16.htm?ip=1")
        << true << true << QStringLiteral("邮件内容被判为垃圾邮件 (554)");
    QTest::newRow("QQ content denied") << QByteArray("550 Mail content denied. http://service.mail.qq.com/cgi-bin/help")
                                       << true << true << QStringLiteral("邮件内容被判为垃圾邮件 (550)");
    QTest::newRow("Exmail sender's quota")
        << QByteArray("550 Mailbox unavailable or access denied [MTdb3-UD9iZSIA] http://service.exmail.qq.com")
        << false << false << QStringLiteral("账号超出发送配额 (550)");
  }

  void RefusalsThatEndTheRun() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, atData);
    QFETCH(bool, stopped);
    QFETCH(QString, reason);
    const std::string text = reply.toStdString();
    support::FakeSmtpServer server({Delivered(kTo), atData ? AtData(text) : AtSender(text)});
    CampaignRun run(Rows(3), PointAt(server.Port()), Message(), ShortReads());
    RunRecorder recorder(run);
    run.Start();
    run.Wait();
    QVERIFY(server.Finish());

    const RunEnd end = recorder.End();
    QStringList seen;
    for (const auto& [row, outcome] : recorder.Outcomes()) {
      seen << QStringLiteral("%1 %2 %3 %4")
                  .arg(row)
                  .arg(QString::fromLatin1(CauseName(outcome.reason.cause).data()))
                  .arg(static_cast<int>(outcome.kind))
                  .arg(QString::fromStdString(outcome.reason.text));
    }
    QVERIFY2(end.stopped == stopped, qPrintable(seen.join(QLatin1Char('\n'))));
    QCOMPARE(end.paused, !stopped);
    QVERIFY2(end.reason.contains(reason), qPrintable(end.reason));
    // The refused row is left to send again once the content or the
    // account is put right.
    QCOMPARE(QList<int>(end.notSent.begin(), end.notSent.end()), (QList<int>{1, 2}));
    QCOMPARE(recorder.LastOutcome(0).result, RowResult::Sent);
  }

  // 163's "421 HL:ICC": too many connections from this address. The run
  // goes on with one, and the refused row is sent on it.
  void TooManyConnectionsGoesOnWithOne() {
    support::FakeSmtpServer server({AtSender("421 HL:ICC 220.181.12.15"), Delivered(kTo), Delivered(kTo), Delivered(kTo)});
    SendSettings settings = PointAt(server.Port());
    settings.run.connections = 2;
    CampaignRun run(Rows(3), settings, Message(), ShortReads());
    RunRecorder recorder(run);
    run.Start();
    run.Wait();
    QVERIFY(server.Finish());

    const RunEnd end = recorder.End();
    QVERIFY2(end.reason.isEmpty(), qPrintable(end.reason));
    QVERIFY(end.notSent.empty());
    for (int row = 0; row < 3; ++row) QCOMPARE(recorder.LastOutcome(row).result, RowResult::Sent);
    int refusals = 0;
    for (const auto& [row, outcome] : recorder.Outcomes()) {
      if (outcome.kind != FailureKind::FewerConnections) continue;
      ++refusals;
      QCOMPARE(outcome.reason.cause, FailureCause::TooManyConnections);
      QCOMPARE(outcome.result, RowResult::NotSent);
    }
    QCOMPARE(refusals, 1);
    QCOMPARE(server.Accepted(), std::size_t{4});
  }

  // 163's "451 MI:SFQ" and QQ's "Ip frequency limited": the provider wants
  // a quarter of an hour's rest, after which the run goes on by itself.
  void FrequencyRefusalPausesAQuarterOfAnHour_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("163") << QByteArray("451 MI:SFQ 163 smtp1,C8CowAAnq 1690000000 http://mail.163.com/help");
    QTest::newRow("QQ") << QByteArray("550 Ip frequency limited. http://service.mail.qq.com/cgi-bin/help?subtype=1");
  }

  void FrequencyRefusalPausesAQuarterOfAnHour() {
    QFETCH(QByteArray, reply);
    support::FakeSmtpServer server({AtSender(reply.toStdString()), Delivered(kTo), Delivered(kTo)});
    ScriptedTime time;
    CampaignRun run(Rows(2), PointAt(server.Port()), Message(), ShortReads(), time.Timing());
    RunRecorder recorder(run);
    run.Start();
    run.Wait();
    QVERIFY(server.Finish());

    QCOMPARE(recorder.Outcomes().front().second.kind, FailureKind::LongPause);
    QCOMPARE(time.Waits(), (std::vector<std::chrono::milliseconds>{std::chrono::minutes(15)}));
    QCOMPARE(recorder.LastOutcome(0).result, RowResult::Sent);
    QCOMPARE(recorder.LastOutcome(1).result, RowResult::Sent);
    QVERIFY(recorder.End().reason.isEmpty());
  }
};

namespace {
const RegisterTest<ProviderRefusalTest> registered;
}

}  // namespace campaign::testing

#include "ProviderRefusalTest.moc"
