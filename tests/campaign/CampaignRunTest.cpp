#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <map>
#include <random>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <set>
#include <string>

#include "AiosmtpdServer.h"
#include "FakeSmtpServer.h"
#include "RunFixture.h"
#include "RunRecorder.h"
#include "SilentServer.h"
#include "RowScripts.h"
#include "TestRegistry.h"
#include "campaign/CampaignRun.h"
#include "campaign/RunJournal.h"
#include "campaign/RunTally.h"
#include "smtp/Smtp.h"

namespace campaign::testing {

using support::SilentServer;

namespace {

using std::chrono::milliseconds;

std::vector<RunRow> Rows(int count) {
  std::vector<RunRow> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back({i, "n" + std::to_string(i), "r" + std::to_string(i) + "@x.cn"});
  }
  return rows;
}

CampaignRun::ClientFactory ClientWithReadLimit(int readMs) {
  return [readMs] {
    std::unique_ptr<smtp::TSMTP> client = NewCampaignClient();
    client->SetReadTimeout(readMs);
    return client;
  };
}

// Runs to the end and gives back what the run reported.
void RunToEnd(CampaignRun& run) {
  run.Start();
  run.Wait();
}

// The address of row `index` of Rows().
std::string To(int index) { return "r" + std::to_string(index) + "@x.cn"; }

support::SmtpScript& RefuseAtMail(support::SmtpScript& s, std::string_view reply) {
  return s.Hear("RSET").Say("250 ok").Hear("MAIL FROM:<me@x.cn>").Say(reply);
}

support::SmtpScript TemporaryFailure() {
  support::SmtpScript s;
  return Quit(RefuseAtMail(Greet(s), "451 4.3.0 try later"));
}

// The run's settings log in as "u" with "p"; the server refuses them. The
// stop that follows closes the connection at once, without QUIT.
support::SmtpScript LoginRefused() {
  support::SmtpScript s;
  s.Say("220 fake.test ESMTP").Hear("EHLO tester").Say("250-fake.test\n250 AUTH LOGIN");
  s.Hear("AUTH LOGIN").Say("334 VXNlcm5hbWU6").Hear(mail::EncodeBase64("u")).Say("334 UGFzc3dvcmQ6");
  return s.Hear(mail::EncodeBase64("p")).Say("535 5.7.8 Authentication credentials invalid");
}

RowOutcome Failed(FailureReason reason, FailureKind kind, RowResult result = RowResult::Failed) {
  return RowOutcome{result, std::move(reason), kind};
}

QString Describe(const RowOutcome& outcome) {
  return QStringLiteral("%1 %2 %3 %4 [%5] %6")
      .arg(static_cast<int>(outcome.result))
      .arg(QString::fromLatin1(CauseName(outcome.reason.cause).data(), qsizetype(CauseName(outcome.reason.cause).size())))
      .arg(outcome.reason.code)
      .arg(QString::fromStdString(outcome.reason.enhancedCode), QString::fromStdString(outcome.reason.text))
      .arg(static_cast<int>(outcome.kind));
}

QStringList Describe(const std::vector<std::pair<int, RowOutcome>>& outcomes) {
  QStringList lines;
  for (const auto& [row, outcome] : outcomes) lines << QString::number(row) + QLatin1Char(' ') + Describe(outcome);
  return lines;
}

}  // namespace

// Another program holding the journal file's write lock from the moment
// the given number of rows have finished: the journal's writes wait for it,
// then fail, as they would on a full disk or a file made read-only. All of
// it runs on the run's one sending thread, which owns the locking
// connection until the thread ends.
class LockedAfterRows : public RunObserver {
 public:
  LockedAfterRows(RunJournal& journal, int rows) : journal_(journal), rows_(rows) {}

  bool RowStarted(const RunRow& row) override { return journal_.RowStarted(row); }
  bool RowTextDue(const RunRow& row) override { return journal_.RowTextDue(row); }
  void RowFinished(const RunRow& row, const RowOutcome& outcome) override {
    journal_.RowFinished(row, outcome);
    if (++finished_ != rows_) return;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
    db.setDatabaseName(journal_.Path());
    locked_ = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
  }
  QString Refusal() const override { return journal_.Refusal(); }
  void ThreadEnded() override {
    if (!QSqlDatabase::contains(kName)) return;
    {
      QSqlDatabase db = QSqlDatabase::database(kName, false);
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
      db.close();
    }
    QSqlDatabase::removeDatabase(kName);
  }
  bool Locked() const { return locked_; }

 private:
  static inline const QString kName = QStringLiteral("journal-locker");
  RunJournal& journal_;
  int rows_;
  int finished_ = 0;
  bool locked_ = false;
};

class CampaignRunTest : public QObject {
  Q_OBJECT

 private slots:
  // One row each way a row can end; the run goes through all of them.
  void EveryOutcomeCarriesItsReason() {
    support::SmtpScript unknown;
    Envelope(Greet(unknown), To(3)).Say("250 ok").Hear("DATA").Say("354 go").HearAnyMessage().Close();
    support::FakeSmtpServer server({Delivered(To(0)), Refused(To(1)), TemporaryFailure(), unknown, Delivered(To(4))});
    CampaignRun run(Rows(5), PointAt(server.Port()), Message(), ClientWithReadLimit(5000));
    RunRecorder recorder(run);
    RunToEnd(run);
    QVERIFY(server.Finish());

    const std::vector<std::pair<int, RowOutcome>> expected = {
        {0, RowOutcome{}},
        {1, Failed({FailureCause::RecipientRefused, 550, "5.1.1", "no such user"}, FailureKind::Permanent)},
        {2, Failed({FailureCause::SenderRefused, 451, "4.3.0", "try later"}, FailureKind::Temporary)},
        // The client said the final "." had gone out when the server closed.
        {3, Failed({FailureCause::UnknownAfterData, 0, "", "\xb7\xfe\xce\xf1\xc6\xf7\xb9\xd8\xb1\xd5\xc1\xcb\xc1\xac\xbd\xd3"},
                   FailureKind::Temporary, RowResult::Unknown)},
        {4, RowOutcome{}},
    };
    QCOMPARE(Describe(recorder.Outcomes()), Describe(expected));
    QVERIFY(recorder.End().notSent.empty());
    QVERIFY(!recorder.End().stopped && !recorder.End().paused);
    // Each row had a connection of its own, and its QUIT came at the next row.
    QCOMPARE(server.Accepted(), std::size_t(5));
    QCOMPARE(CommandLines(server.Received(1)).last(), QStringLiteral("QUIT"));
    QCOMPARE(CommandLines(server.Received(4)).last(), QStringLiteral("QUIT"));
  }

  // A row whose own file is gone fails alone, as a local file, on the
  // connection already open: it says nothing of the server, so the run
  // goes on, first connection or not.
  void RowWhoseMessageCannotBeMadeFailsAlone() {
    QTemporaryDir folder;
    QFile present(folder.filePath(QStringLiteral("b.txt")));
    QVERIFY(present.open(QIODevice::WriteOnly) && present.write("for b") == 5);
    present.close();
    MessageTemplate message = Message();
    message.fieldNames = {"附件"};
    message.attachmentField = "附件";
    message.listFolder = folder.path().toStdString();
    std::vector<RunRow> rows = {{0, "n0", To(0), {"gone.txt"}}, {1, "n1", To(1), {"b.txt"}}};
    support::SmtpScript first;
    Quit(Greet(first));
    support::FakeSmtpServer server({first, Delivered(To(1))});
    CampaignRun run(std::move(rows), PointAt(server.Port()), message, ClientWithReadLimit(5000));
    RunRecorder recorder(run);
    RunToEnd(run);
    QVERIFY(server.Finish());

    const RowOutcome failed = recorder.LastOutcome(0);
    QCOMPARE(failed.result, RowResult::Failed);
    QCOMPARE(int(failed.reason.cause), int(FailureCause::LocalFile));
    QCOMPARE(int(failed.kind), int(FailureKind::Permanent));
    QCOMPARE(recorder.LastOutcome(1).result, RowResult::Sent);
    QVERIFY(recorder.End().notSent.empty());
    QVERIFY(!recorder.End().stopped && !recorder.End().paused);
    QVERIFY(server.Received(1).find(mail::EncodeBase64("for b")) != std::string::npos);
  }

  // Failures that would strike every row alike end the run at once, with
  // the reason, and leave every row not yet sent for a later "继续".
  void RunEndsEarlyWithItsReason_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QList<int>>("notSent");
    QTest::newRow("empty server field") << QStringLiteral("empty") << false << QStringLiteral("未设置SMTP服务器")
                                        << QList<int>{0, 1, 2};
    QTest::newRow("login refused") << QStringLiteral("login") << false << QStringLiteral("认证失败 (535 5.7.8)")
                                   << QList<int>{0, 1, 2};
    QTest::newRow("login not offered") << QStringLiteral("no login") << false << QStringLiteral("登录失败")
                                       << QList<int>{0, 1, 2};
    QTest::newRow("nothing listens") << QStringLiteral("closed") << false << QStringLiteral("无法连接服务器")
                                     << QList<int>{0, 1, 2};
    QTest::newRow("daily quota used up")
        << QStringLiteral("quota") << true << QStringLiteral("账号受限或超出发送配额 (550 5.7.1)") << QList<int>{1, 2};
    QTest::newRow("account blocked as spam")
        << QStringLiteral("blocked") << true << QStringLiteral("账号受限或超出发送配额 (554 5.7.1)")
        << QList<int>{1, 2};
  }

  void RunEndsEarlyWithItsReason() {
    QFETCH(QString, scenario);
    QFETCH(bool, paused);
    QFETCH(QString, reason);
    QFETCH(QList<int>, notSent);
    std::vector<support::SmtpScript> scripts;
    if (scenario == QStringLiteral("login")) scripts = {LoginRefused()};
    if (scenario == QStringLiteral("no login")) {
      support::SmtpScript s;
      scripts = {Greet(s)};  // closed by the stop, as above
    }
    if (scenario == QStringLiteral("quota")) {
      scripts = {Delivered(To(0)), Refused(To(1), "550 5.7.1 Daily sending quota exceeded")};
    }
    if (scenario == QStringLiteral("blocked")) scripts = {Delivered(To(0)), Refused(To(1), "554 5.7.1 Message rejected")};
    support::FakeSmtpServer server(scripts);
    SendSettings settings = PointAt(server.Port());
    if (scenario == QStringLiteral("login") || scenario == QStringLiteral("no login")) {
      settings.user = "u";
      settings.password = "p";
    }
    if (scenario == QStringLiteral("empty")) settings.host.clear();
    if (scenario == QStringLiteral("closed")) settings.port = SilentServer::ClosedPort();

    CampaignRun run(Rows(3), settings, Message(), ClientWithReadLimit(5000));
    RunRecorder recorder(run);
    RunToEnd(run);
    QVERIFY(server.Finish());

    const RunEnd end = recorder.End();
    QVERIFY2(end.paused == paused, qPrintable(Describe(recorder.Outcomes()).join(QLatin1Char('\n'))));
    QCOMPARE(end.stopped, !paused);
    QVERIFY2(end.reason.contains(reason), qPrintable(end.reason));
    QCOMPARE(QList<int>(end.notSent.begin(), end.notSent.end()), notSent);
    QCOMPARE(server.Accepted(), scripts.size());
  }

  // Rows that failed for a while are tried again after the run, with a
  // pause that doubles each round; a refused row is not tried again.
  void TemporaryFailuresAreRetriedAfterGrowingPauses() {
    support::FakeSmtpServer server({TemporaryFailure(), Delivered(To(1)), Refused(To(2)), TemporaryFailure(), Delivered(To(0))});
    SendSettings settings = PointAt(server.Port());
    settings.run.retries = 3;
    settings.run.retryPauseMs = 1000;
    ScriptedTime time;
    CampaignRun run(Rows(3), settings, Message(), ClientWithReadLimit(5000), time.Timing());
    RunRecorder recorder(run);
    RunToEnd(run);
    QVERIFY(server.Finish());

    QCOMPARE(time.Waits(), (std::vector<milliseconds>{milliseconds(1000), milliseconds(2000)}));
    QCOMPARE(recorder.LastOutcome(0).result, RowResult::Sent);
    QCOMPARE(recorder.LastOutcome(2).reason.code, 550);
    QList<int> attempts;
    for (const RunRecorder::Started& started : recorder.StartedRows()) attempts << started.row * 10 + started.attempt;
    QCOMPARE(attempts, (QList<int>{0, 10, 20, 1, 2}));
  }

  void PacingKeepsToTheLimits_data() {
    QTest::addColumn<int>("perMinute");
    QTest::addColumn<int>("perHour");
    QTest::addColumn<QList<int>>("startSeconds");
    QTest::newRow("two a minute") << 2 << 0 << QList<int>{0, 0, 60, 60, 120};
    QTest::newRow("three an hour") << 0 << 3 << QList<int>{0, 0, 0, 3600, 3600};
    QTest::newRow("both") << 2 << 3 << QList<int>{0, 0, 60, 3600, 3600};
  }

  void PacingKeepsToTheLimits() {
    QFETCH(int, perMinute);
    QFETCH(int, perHour);
    QFETCH(QList<int>, startSeconds);
    support::FakeSmtpServer server({Delivered(To(0)), Delivered(To(1)), Delivered(To(2)), Delivered(To(3)), Delivered(To(4))});
    SendSettings settings = PointAt(server.Port());
    settings.run.perMinute = perMinute;
    settings.run.perHour = perHour;
    ScriptedTime time;
    CampaignRun::Timing timing = time.Timing();
    CampaignRun run(Rows(5), settings, Message(), ClientWithReadLimit(5000), timing);
    QList<int> starts;
    connect(
        &run, &CampaignRun::RowStarted, &run,
        [&](int, int, int) { starts << static_cast<int>(timing.clock().count() / 1000); }, Qt::DirectConnection);
    RunToEnd(run);
    QVERIFY(server.Finish());
    QCOMPARE(starts, startSeconds);
  }

  // A paced run that hears "slow down" waits longer between messages and
  // sends the row again.
  void RateReplySlowsDownAndSendsAgain() {
    support::SmtpScript slowDown;
    Quit(RefuseAtMail(Greet(slowDown), "421 4.7.0 Too many messages, slow down"));
    support::FakeSmtpServer server({slowDown, Delivered(To(1)), Delivered(To(0))});
    SendSettings settings = PointAt(server.Port());
    settings.run.perMinute = 100;
    ScriptedTime time;
    CampaignRun run(Rows(2), settings, Message(), ClientWithReadLimit(5000), time.Timing());
    RunRecorder recorder(run);
    RunToEnd(run);
    QVERIFY(server.Finish());

    QList<int> rows;
    for (const RunRecorder::Started& started : recorder.StartedRows()) rows << started.row;
    QCOMPARE(rows, (QList<int>{0, 1, 0}));
    QCOMPARE(recorder.Outcomes().front().second.kind, FailureKind::Rate);
    QCOMPARE(recorder.LastOutcome(0).result, RowResult::Sent);
    QVERIFY(!time.Waits().empty());
    QVERIFY(time.Waits().front() >= Pacer::kFirstGap);
  }

  // A server that holds the row in flight, in any phase of its
  // connection: the stop ends the row from outside at once instead of
  // waiting for the connect or read limit (30 s each here).
  void StopEndsTheRowInFlight_data() {
    QTest::addColumn<bool>("answersConnects");
    QTest::addColumn<int>("security");
    QTest::addColumn<bool>("offersStartTls");
    QTest::newRow("connect never answered") << false << int(smtp::TUseTLS::utNoTLSSupport) << false;
    QTest::newRow("greeting never comes") << true << int(smtp::TUseTLS::utNoTLSSupport) << false;
    QTest::newRow("TLS from the first byte, never answered") << true << int(smtp::TUseTLS::utUseImplicitTLS) << false;
    QTest::newRow("STARTTLS, never answered") << true << int(smtp::TUseTLS::utUseRequireTLS) << true;
  }

  void StopEndsTheRowInFlight() {
    static_assert(kConnectLimitMs >= 30000);
    QFETCH(bool, answersConnects);
    QFETCH(int, security);
    QFETCH(bool, offersStartTls);
    SilentServer silent(answersConnects ? SilentServer::Kind::AnsweringConnects
                                        : SilentServer::Kind::NotAnsweringConnects);
    support::SmtpScript startTls;
    startTls.Say("220 fake.test ESMTP").Hear("EHLO tester").Say("250-fake.test\n250 STARTTLS");
    startTls.Hear("STARTTLS").Say("220 go ahead").HearTlsHello();
    support::FakeSmtpServer scripted({startTls});
    SendSettings settings = PointAt(offersStartTls ? scripted.Port() : silent.Port());
    settings.security = static_cast<smtp::TUseTLS>(security);
    CampaignRun run(Rows(3), settings, Message(), ClientWithReadLimit(kConnectLimitMs));
    RunRecorder recorder(run);
    QElapsedTimer clock;
    clock.start();
    run.Start();
    QTRY_VERIFY(!recorder.StartedRows().empty());
    QThread::msleep(300);
    QVERIFY2(recorder.Outcomes().empty(), "the server did not hold the row");
    run.Stop();
    run.Wait();
    QVERIFY2(clock.elapsed() < 10000, "the stop waited for a time limit");
    const RunEnd end = recorder.End();
    QVERIFY(end.stopped);
    QCOMPARE(QList<int>(end.notSent.begin(), end.notSent.end()), (QList<int>{0, 1, 2}));
    QCOMPARE(recorder.LastOutcome(0).result, RowResult::NotSent);
    // What closing the connection raised is no reason: the user stopped.
    QCOMPARE(ResultText(recorder.LastOutcome(0)), QStringLiteral("未发送：已停止"));
    QCOMPARE(recorder.StartedRows().size(), std::size_t(1));
  }

  // A pause lets the row in flight finish; the rest stay for "继续".
  void PauseLetsTheRowInFlightFinish() {
    support::FakeSmtpServer server({Delivered(To(0))});
    CampaignRun run(Rows(3), PointAt(server.Port()), Message(), ClientWithReadLimit(5000));
    RunRecorder recorder(run);
    connect(&run, &CampaignRun::RowStarted, &run, [&run] { run.Pause(); }, Qt::DirectConnection);
    RunToEnd(run);
    QVERIFY(server.Finish());
    QCOMPARE(recorder.LastOutcome(0).result, RowResult::Sent);
    const RunEnd end = recorder.End();
    QVERIFY(end.paused);
    QCOMPARE(QList<int>(end.notSent.begin(), end.notSent.end()), (QList<int>{1, 2}));
  }

  // Session reuse: one connection, RSET before each message.
  void ReusedSessionSendsSeveralMessagesOnOneConnection() {
    support::SmtpScript s;
    Quit(Deliver(Deliver(Deliver(Greet(s), To(0)), To(1)), To(2)));
    support::FakeSmtpServer server({s});
    SendSettings settings = PointAt(server.Port());
    settings.run.reuseSession = true;
    CampaignRun run(Rows(3), settings, Message(), ClientWithReadLimit(5000));
    RunRecorder recorder(run);
    RunToEnd(run);
    QVERIFY(server.Finish());
    QCOMPARE(server.Accepted(), std::size_t(1));
    QCOMPARE(CommandLines(server.Received(0)).count(QStringLiteral("RSET")), 3);
    for (int row = 0; row < 3; ++row) QCOMPARE(recorder.LastOutcome(row).result, RowResult::Sent);
  }

  // A real server, several connections at once: every row exactly once.
  void ParallelConnectionsSendEveryRowExactlyOnce() {
    AiosmtpdServer server(QStringLiteral("u"), QStringLiteral("p"), {});
    QVERIFY(server.Port() > 0);
    SendSettings settings = PointAt(server.Port());
    settings.run.connections = 6;
    const std::vector<RunRow> rows = Rows(30);
    CampaignRun run(rows, settings, Message(), ClientWithReadLimit(10000));
    RunRecorder recorder(run);
    RunToEnd(run);

    QCOMPARE(server.MessageCount(), 30);
    std::multiset<QString> recipients;
    for (int n = 1; n <= 30; ++n) {
      for (const QString& line : server.Envelope(n)) {
        if (line.startsWith(QStringLiteral("RCPT TO:"))) recipients.insert(line);
      }
    }
    for (const RunRow& row : rows) {
      QCOMPARE(recipients.count(QStringLiteral("RCPT TO:<%1>").arg(QString::fromStdString(row.address))),
               std::size_t(1));
    }
    QCOMPARE(recorder.Outcomes().size(), std::size_t(30));
    QVERIFY(recorder.End().notSent.empty());
  }

  // The journal of a run the program did not live to finish: the row in
  // flight is "unknown", the sent one is not sent again, the rest is.
  void ResumeAfterACrashSendsOnlyWhatIsLeft() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal.sqlite"));
    const std::vector<RunRow> rows = Rows(3);
    {
      RunJournal journal(path);
      journal.Begin(rows, Message());
      journal.RowStarted(rows[0]);
      journal.RowFinished(rows[0], RowOutcome{});
      journal.RowStarted(rows[1]);
      // Killed here.
    }
    RunJournal reopened(path);
    const std::vector<JournalRow> saved = reopened.Unfinished();
    QCOMPARE(saved.size(), std::size_t(3));
    QCOMPARE(saved[0].state, JournalState::Sent);
    QCOMPARE(saved[1].state, JournalState::Unknown);
    QCOMPARE(saved[2].state, JournalState::Queued);
    QCOMPARE(reopened.Message().body, Message().body);

    std::vector<RunRow> left;
    for (const JournalRow& row : saved) {
      if (row.state == JournalState::Queued) left.push_back(row.row);
    }
    support::FakeSmtpServer server({Delivered(To(2))});
    CampaignRun run(left, PointAt(server.Port()), reopened.Message(), ClientWithReadLimit(5000));
    run.SetObserver(&reopened);
    RunToEnd(run);
    QVERIFY(server.Finish());
    QVERIFY(CommandLines(server.Received(0)).contains(QStringLiteral("RCPT TO:<r2@x.cn>")));
    reopened.EndIfComplete();
    QVERIFY(reopened.Unfinished().empty());
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
      QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
    }
  }

  // A long run's marks keep the journal's log short, each row waiting for
  // its own mark as a sending thread does: the log is copied into the file
  // as it grows, and the file holds every mark.
  void JournalLogStaysShortOverALongRun() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal.sqlite"));
    const std::vector<RunRow> rows = Rows(4000);
    {
      RunJournal journal(path);
      journal.Begin(rows, Message());
      qint64 longest = 0;
      // The last row stays to send, so that there is a campaign to resume.
      for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        QVERIFY(journal.RowStarted(rows[i]));
        QVERIFY(journal.RowTextDue(rows[i]));
        journal.RowFinished(rows[i], RowOutcome{});
        longest = std::max(longest, QFileInfo(path + QStringLiteral("-wal")).size());
      }
      // Uncopied, 4,000 commits of a page or more each would make it 16 MB.
      QVERIFY2(longest < 8 * 1024 * 1024, qPrintable(QString::number(longest)));
    }
    RunJournal reopened(path);
    std::vector<JournalRow> saved = reopened.Unfinished();
    QCOMPARE(saved.size(), rows.size());
    QCOMPARE(saved.back().state, JournalState::Queued);
    saved.pop_back();
    for (const JournalRow& row : saved) QCOMPARE(row.state, JournalState::Sent);
  }

  // A real server, the sending process (several connections) killed with
  // SIGKILL at a row chosen at random, and the campaign continued from its
  // journal: every address has exactly one message, except the rows in
  // flight, which are marked unknown and have at most one.
  void KilledRunResumesWithoutDuplicates() {
    constexpr int kRows = 300;
    constexpr int kConnections = 8;
    std::random_device random;
    const int killAt = std::uniform_int_distribution<int>(10, 200)(random);
    qInfo("killed after %d messages", killAt);
    AiosmtpdServer server(QStringLiteral("u"), QStringLiteral("p"), {});
    QVERIFY(server.Port() > 0);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal.sqlite"));
    QProcess victim;
    victim.start(QStringLiteral(CRASH_VICTIM), {QString::number(server.Port()), path, QString::number(kRows),
                                               QString::number(kConnections)});
    QVERIFY(victim.waitForReadyRead(20000));
    QTRY_VERIFY_WITH_TIMEOUT(server.MessageCount() >= killAt, 60000);
    victim.kill();
    QVERIFY(victim.waitForFinished(10000));
    QVERIFY2(server.MessageCount() < kRows, "the run ended before the kill");

    RunJournal journal(path);
    const std::vector<JournalRow> saved = journal.Unfinished();
    QCOMPARE(saved.size(), std::size_t(kRows));
    QCOMPARE(journal.Options().connections, kConnections);
    std::vector<RunRow> left;
    int unknown = 0;
    for (const JournalRow& row : saved) {
      if (row.state == JournalState::Queued) left.push_back(row.row);
      if (row.state == JournalState::Unknown) ++unknown;
    }
    // Each connection has at most a row in flight and the row before it,
    // whose outcome was still on its way to the file.
    QVERIFY2(unknown <= 2 * kConnections, qPrintable(QString::number(unknown)));
    SendSettings settings = PointAt(server.Port());
    settings.run = journal.Options();
    CampaignRun run(left, settings, journal.Message(), ClientWithReadLimit(10000));
    run.SetObserver(&journal);
    RunToEnd(run);
    journal.EndIfComplete();
    QVERIFY(!QFileInfo::exists(path));

    std::map<QString, int> received;
    QTRY_VERIFY_WITH_TIMEOUT(server.MessageCount() >= kRows - unknown, 10000);
    for (int n = 1; n <= server.MessageCount(); ++n) {
      for (const QString& line : server.Envelope(n)) {
        if (line.startsWith(QStringLiteral("RCPT TO:"))) ++received[line];
      }
    }
    for (const JournalRow& row : saved) {
      const int count = received[QStringLiteral("RCPT TO:<%1>").arg(QString::fromStdString(row.row.address))];
      if (row.state == JournalState::Unknown) {
        QVERIFY(count <= 1);
      } else {
        QCOMPARE(count, 1);
      }
    }
  }

  // The journal stops taking writes halfway: the rows done are reported,
  // no further message goes out (the row whose start could not be recorded
  // is dropped before its text, and none starts after it), and the run
  // says why, naming the file.
  void JournalThatCannotBeWrittenEndsTheRun() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal.sqlite"));
    const std::vector<RunRow> rows = Rows(5);
    RunJournal journal(path);
    journal.Begin(rows, Message());
    LockedAfterRows observer(journal, 2);
    support::SmtpScript heldBack;
    Envelope(Greet(heldBack), To(2)).Say("250 ok").Hear("DATA").Say("354 go ahead");
    support::FakeSmtpServer server({Delivered(To(0)), Delivered(To(1)), heldBack});
    CampaignRun run(rows, PointAt(server.Port()), Message(), ClientWithReadLimit(5000));
    run.SetObserver(&observer);
    RunRecorder recorder(run);
    RunToEnd(run);
    QVERIFY(observer.Locked());
    QVERIFY(recorder.Ended());
    QCOMPARE(recorder.StartedRows().size(), std::size_t(3));
    QVERIFY(server.Finish());
    QCOMPARE(recorder.LastOutcome(0).result, RowResult::Sent);
    QCOMPARE(recorder.LastOutcome(1).result, RowResult::Sent);
    QCOMPARE(recorder.LastOutcome(2).result, RowResult::NotSent);
    QCOMPARE(recorder.End().notSent, (std::vector<int>{2, 3, 4}));
    const QString reason = recorder.End().reason;
    QVERIFY2(reason.startsWith(QStringLiteral("无法写入发送记录 ") + path) &&
                 reason.endsWith(QStringLiteral("，已停止发送")),
             qPrintable(reason));
    // What was committed stays: nothing is sent twice on a resume.
    RunJournal reopened(path);
    const std::vector<JournalRow> saved = reopened.Unfinished();
    QCOMPARE(saved.size(), std::size_t(5));
    QCOMPARE(saved[0].state, JournalState::Sent);
    QVERIFY(saved[1].state == JournalState::Sent || saved[1].state == JournalState::Unknown);
    QCOMPARE(saved[2].state, JournalState::Queued);
  }

  // Everything a resume needs comes back from the file, whichever face
  // reads it.
  void JournalKeepsTheWholeMessageAndTheOptions() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal.sqlite"));
    MessageTemplate message = Message();
    message.fromName = "发件人";
    message.requestReceipt = true;
    message.receiptAddress = "back@x.cn";
    message.listUnsubscribe = false;
    message.unsubscribeUrl = "https://x.cn/off?a=1";
    message.plainAlternative = "Hi <%mail%>\r\n";
    message.attachments = {{QStringLiteral("/tmp/报价 1.pdf"), QStringLiteral("报价 1.pdf"),
                            QStringLiteral("application/pdf"), 1234},
                           {QStringLiteral("/tmp/b.txt"), QStringLiteral("b.txt"), QStringLiteral("text/plain"), 5}};
    RunOptions options;
    options.retries = 2;
    options.retryPauseMs = 700;
    options.perMinute = 30;
    options.perHour = 900;
    options.connections = 4;
    options.reuseSession = true;
    std::vector<RunRow> rows = Rows(2);
    rows[1].name = "张三";
    RunJournal(path).Begin(rows, message, options);

    RunJournal journal(path);
    const std::vector<JournalRow> saved = journal.Unfinished();
    QCOMPARE(saved.size(), std::size_t(2));
    QCOMPARE(saved[1].row.name, std::string("张三"));
    QVERIFY(journal.Options() == options);
    const MessageTemplate back = journal.Message();
    for (const auto& [got, want] : {std::pair{back.subject, message.subject}, {back.body, message.body},
                                    {back.fromName, message.fromName}, {back.receiptAddress, message.receiptAddress},
                                    {back.unsubscribeUrl, message.unsubscribeUrl},
                                    {back.plainAlternative, message.plainAlternative}}) {
      QCOMPARE(got, want);
    }
    QCOMPARE(back.requestReceipt, true);
    QCOMPARE(back.listUnsubscribe, false);
    QCOMPARE(back.attachments.size(), std::size_t(2));
    for (std::size_t i = 0; i < 2; ++i) {
      QCOMPARE(back.attachments[i].path, message.attachments[i].path);
      QCOMPARE(back.attachments[i].fileName, message.attachments[i].fileName);
      QCOMPARE(back.attachments[i].contentType, message.attachments[i].contentType);
      QCOMPARE(back.attachments[i].size, message.attachments[i].size);
    }
  }

  // A journal left by an earlier version (no index, no attachments table,
  // fewer message fields) still resumes, and goes when the run completes.
  void OldJournalStillResumes() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal.sqlite"));
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-journal"));
      db.setDatabaseName(path);
      QVERIFY(db.open());
      QSqlQuery query(db);
      for (const char* statement : {
               "PRAGMA journal_mode=WAL",
               "CREATE TABLE rows (position INTEGER PRIMARY KEY, list_index INTEGER, name BLOB, address BLOB, "
               "state INTEGER, error_class TEXT, code INTEGER, enhanced_code TEXT, text BLOB, time TEXT)",
               "CREATE TABLE message (key TEXT PRIMARY KEY, value BLOB)",
               "INSERT INTO rows VALUES (0, 0, 'n0', 'r0@x.cn', 2, '', 0, '', '', '2026-01-02 03:04:05')",
               "INSERT INTO rows VALUES (1, 1, 'n1', 'r1@x.cn', 1, '', 0, '', '', '')",
               "INSERT INTO rows VALUES (2, 2, 'n2', 'r2@x.cn', 0, '', 0, '', '', '')",
               "INSERT INTO message VALUES ('subject', 'old'), ('body', 'Hi <%mail%>'), "
               "('content_type', 'text/plain'), ('charset', 'gb2312'), ('from_address', 'me@x.cn'), "
               "('receipt', '')",
           }) {
        QVERIFY2(query.exec(QString::fromLatin1(statement)), statement);
      }
      query = QSqlQuery();
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old-journal"));

    RunJournal journal(path);
    const std::vector<JournalRow> saved = journal.Unfinished();
    QCOMPARE(saved.size(), std::size_t(3));
    QCOMPARE(saved[0].state, JournalState::Sent);
    QCOMPARE(saved[0].time, std::string("2026-01-02 03:04:05"));
    QCOMPARE(saved[1].state, JournalState::Unknown);
    QCOMPARE(saved[2].state, JournalState::Queued);
    const MessageTemplate message = journal.Message();
    QCOMPARE(message.subject, std::string("old"));
    QCOMPARE(message.requestReceipt, false);
    QCOMPARE(message.listUnsubscribe, true);
    QVERIFY(message.attachments.empty());
    QVERIFY(journal.Options() == RunOptions{});

    support::FakeSmtpServer server({Delivered(To(2))});
    CampaignRun run({saved[2].row}, PointAt(server.Port()), message, ClientWithReadLimit(5000));
    run.SetObserver(&journal);
    RunToEnd(run);
    QVERIFY(server.Finish());
    QVERIFY(CommandLines(server.Received(0)).contains(QStringLiteral("RCPT TO:<r2@x.cn>")));
    journal.EndIfComplete();
    QVERIFY(!QFileInfo::exists(path));
  }
};

namespace {
const RegisterTest<CampaignRunTest> registered;
}

}  // namespace campaign::testing

#include "CampaignRunTest.moc"
