/*
 * Exercises run history, scheduling and daily caps together: CampaignSession runs rows against a
 * local AiosmtpdServer and records into a RunHistory backed by a SQLite file, which the tests then
 * read back through Runs, RowsAfter, FailureCauses, FailedRows and the raw file bytes.
 * SendSchedule is also tested alone through NextOpen and IsOpen against fixed times, and then
 * inside a session driven by HandClock, whose time the test moves so that waiting and resuming
 * happen without real delay. A history file is closed and reopened to check that keep days and
 * daily counts are stored in the file.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <mutex>
#include <string>
#include <vector>

#include "AiosmtpdServer.h"
#include "RunFixture.h"
#include "TestRegistry.h"
#include "campaign/CampaignSession.h"
#include "campaign/RunHistory.h"
#include "campaign/SendSchedule.h"

namespace campaign::testing {

namespace {

constexpr const char* kPassword = "pw-never-stored-7731";

// Each row's index is its position and its name is "name" plus that position, so RowsAfter pages
// and notSent lists can be matched to the input order.
std::vector<RunRow> Rows(const std::vector<std::string>& addresses) {
  std::vector<RunRow> rows;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    rows.emplace_back(static_cast<int>(i), "name" + std::to_string(i), addresses[i]);
  }
  return rows;
}

// These connection and rate values are the ones the first run's stored options are compared
// against.
SendSettings LoggedIn(int port) {
  SendSettings settings = PointAt(port);
  settings.user = "u";
  settings.password = kPassword;
  settings.run.connections = 2;
  settings.run.perMinute = 600;
  return settings;
}

// The spy is created after Start has returned, so it only catches a Finished emitted later from
// the event loop; waits up to 30 seconds and returns false on timeout.
bool RunSession(CampaignSession& session) {
  QSignalSpy finished(&session, &CampaignSession::Finished);
  return finished.wait(30000);
}

// A clock the test moves by hand.
class HandClock {
 public:
  // Set and the function returned by Clock both take mutex_, so the test can move the time while
  // the session reads it from any thread.
  explicit HandClock(QDateTime now) : now_(std::move(now)) {}
  void Set(QDateTime now) {
    const std::lock_guard<std::mutex> lock(mutex_);
    now_ = std::move(now);
  }
  // The lambda captures this, so a HandClock must outlive every session given its clock.
  WallClock Clock() {
    return [this] {
      const std::lock_guard<std::mutex> lock(mutex_);
      return now_;
    };
  }

 private:
  std::mutex mutex_;
  QDateTime now_;
};

// 2026-12-19 is a Saturday.
QDateTime At(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 12, day), QTime(hour, minute)); }

// A file that cannot be opened, such as a write-ahead log that was never created, gives empty
// bytes rather than failing.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class RunHistoryTest : public QObject {
  Q_OBJECT

 private slots:
  // Two runs of one session against a real server, one with a refused row:
  // each is kept with its settings, counts and every row's reason, and the
  // password is nowhere in the file.
  void EveryRunIsKeptWithItsRowsAndSettings() {
    QTemporaryDir folder;
    AiosmtpdServer server(QStringLiteral("u"), QString::fromLatin1(kPassword),
                          {QStringLiteral("--refuse"), QStringLiteral("bad@y.cn")});
    QVERIFY(server.Port() > 0);
    const QString path = folder.filePath(QStringLiteral("history.sqlite"));
    RunHistory history(path);
    CampaignSession session(nullptr);
    session.SetHistory(&history);

    // The server refuses the second row's recipient, so this run should end with two sent and one
    // failed.
    session.Begin(Rows({"a@y.cn", "bad@y.cn", "c@y.cn"}), Message(), {});
    session.Start(LoggedIn(server.Port()));
    QVERIFY(RunSession(session));
    session.Begin(Rows({"d@y.cn", "e@y.cn"}), Message(), {});
    session.Start(LoggedIn(server.Port()));
    QVERIFY(RunSession(session));
    // Flush before reading so both runs' rows are on disk for the queries and the byte scan below.
    history.Flush();

    const std::vector<HistoryRun> runs = history.Runs();
    QCOMPARE(runs.size(), std::size_t(2));
    // Runs lists the newest run first, so the earlier three-row run is at index 1.
    const HistoryRun& first = runs[1];  // newest first
    QCOMPARE(first.total, 3);
    QCOMPARE(first.sent, 2);
    QCOMPARE(first.failed, 1);
    QCOMPARE(first.unknown + first.skipped, 0);
    QCOMPARE(first.subject, std::string("hello"));
    QCOMPARE(first.account, std::string("u"));
    QCOMPARE(first.port, server.Port());
    QCOMPARE(first.options.connections, 2);
    QCOMPARE(first.options.perMinute, 600);
    QVERIFY(first.ended.isValid() && first.ended >= first.started);
    QCOMPARE(runs[0].sent, 2);
    QCOMPARE(runs[0].failed, 0);

    // An after of -1 starts before the first row; the limit of 10 covers all three rows.
    const std::vector<HistoryRow> rows = history.RowsAfter(first.id, -1, 10);
    QCOMPARE(rows.size(), std::size_t(3));
    QCOMPARE(rows[1].address, std::string("bad@y.cn"));
    QCOMPARE(rows[1].result, RowResult::Failed);
    QCOMPARE(rows[1].reason.cause, FailureCause::RecipientRefused);
    QCOMPARE(rows[1].reason.code, 550);
    QCOMPARE(rows[0].result, RowResult::Sent);
    QVERIFY(rows[0].time.isValid());
    const std::vector<std::pair<FailureCause, int>> causes = history.FailureCauses(first.id);
    QCOMPARE(causes.size(), std::size_t(1));
    QCOMPARE(causes[0].second, 1);
    int charted = 0;
    // Every point's count is summed; it should match the two rows that were sent, with the refused
    // row left out.
    for (const auto& point : history.SendingRate(first.id).points) charted += point.second;
    QCOMPARE(charted, 2);

    // A refused recipient is a lasting failure: only "all" sends it again.
    QVERIFY(history.FailedRows(first.id, true).empty());
    QCOMPARE(history.FailedRows(first.id, false).size(), std::size_t(1));

    // The SQLite file and its write-ahead log are searched together, since recent writes may still
    // sit only in the log.
    const QByteArray stored = FileBytes(path) + FileBytes(path + QStringLiteral("-wal"));
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains(kPassword));
    // The history file must not be readable by group or others.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  }

  // A run far larger than a screen is read a page at a time, each page
  // following the last without a gap or a repeat.
  void LargeRunIsReadPageByPage() {
    QTemporaryDir folder;
    RunHistory history(folder.filePath(QStringLiteral("h.sqlite")));
    const std::int64_t run = history.BeginRun(HistoryRun{});
    const QDateTime now = QDateTime::currentDateTime();
    // Rows get indexes 0, 2, 4 and so on, so each page must step by 2 and the next page starts at
    // the last index plus 2.
    constexpr int kRows = 50000;
    for (int i = 0; i < kRows; ++i) {
      RowOutcome outcome;
      // Every seventh row fails, and every fourteenth is temporary: for 50000 rows that is 7143
      // failures, 3572 of them temporary, which the two formulas below give.
      if (i % 7 == 0) {
        outcome.result = RowResult::Failed;
        outcome.kind = i % 14 == 0 ? FailureKind::Temporary : FailureKind::Permanent;
        outcome.reason = {FailureCause::Greylisted, 451, "4.7.1", "later"};
      }
      history.AddRow(run, RunRow(i * 2, "n", "r" + std::to_string(i) + "@y.cn"), outcome, now.addMSecs(i));
    }
    history.EndRun(run, now.addSecs(60));
    QCOMPARE(history.RowCount(run), kRows);

    int after = -1;
    int seen = 0;
    for (;;) {
      // With 4096 rows a page, 50000 rows take 12 full pages and one of 848, and the loop stops on
      // the first empty page.
      const std::vector<HistoryRow> page = history.RowsAfter(run, after, 4096);
      if (page.empty()) break;
      QCOMPARE(page.front().index, after < 0 ? 0 : after + 2);
      QCOMPARE(page.back().index, page.front().index + 2 * (static_cast<int>(page.size()) - 1));
      after = page.back().index;
      seen += static_cast<int>(page.size());
    }
    QCOMPARE(seen, kRows);
    const std::optional<HistoryRun> head = history.Run(run);
    QVERIFY(head.has_value());
    QCOMPARE(head->failed, (kRows + 6) / 7);
    // Passing true gives only the temporary failures, those a retry may still deliver.
    QCOMPARE(static_cast<int>(history.FailedRows(run, true).size()), (kRows + 13) / 14);
  }

  // Runs older than the period the user keeps go; newer ones, and a run
  // still going on, stay. The period itself is kept in the file.
  void OldRunsGoAfterTheirPeriod() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("h.sqlite"));
    const QDateTime now = At(17, 12);
    {
      RunHistory history(path);
      QCOMPARE(history.KeepDays(), RunHistory::kDefaultKeepDays);
      history.SetKeepDays(30);
      // With a 30-day period, the 31-day-old run is past it and the 29-day-old run is within it.
      for (const int age : {31, 29}) {
        HistoryRun head;
        head.started = now.addDays(-age);
        const std::int64_t id = history.BeginRun(head);
        history.AddRow(id, RunRow(0, "n", "a@y.cn"), RowOutcome{}, head.started);
        history.EndRun(id, head.started.addSecs(5));
      }
      // This run is begun but never ended, so it counts as still going and stays despite its age
      // of 90 days.
      HistoryRun going;
      going.started = now.addDays(-90);
      history.BeginRun(going);
      history.CountSent("u", now.date().addDays(-40), 5);
    }
    RunHistory history(path);
    QCOMPARE(history.KeepDays(), 30);
    history.Prune(now);
    const std::vector<HistoryRun> runs = history.Runs();
    QCOMPARE(runs.size(), std::size_t(2));
    QCOMPARE(runs[0].started, now.addDays(-90));  // newest id first: the one still going
    QCOMPARE(runs[1].started, now.addDays(-29));
    QCOMPARE(history.RowCount(runs[1].id), 1);
    // The test takes ids to rise by one per BeginRun, so this is the pruned 31-day run, whose rows
    // must be gone.
    QCOMPARE(history.RowCount(runs[1].id - 1), 0);
  }

  void ScheduleOpensOnlyInItsHoursAndDays_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("workingDays");
    QTest::addColumn<QDateTime>("startAt");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("nextOpen");

    const QString office = QStringLiteral("09:00-18:00");
    // At(17, ...) is a Thursday, two days before the Saturday At(19, ...).
    QTest::newRow("inside the hours") << office << true << QDateTime() << At(17, 10) << At(17, 10);
    QTest::newRow("the window's first minute") << office << true << QDateTime() << At(17, 9) << At(17, 9);
    // The window's end minute is closed, so with all days allowed the next opening is the
    // following morning at 9.
    QTest::newRow("its end is outside") << office << false << QDateTime() << At(17, 18) << At(18, 9);
    QTest::newRow("before the hours") << office << false << QDateTime() << At(17, 7, 30) << At(17, 9);
    QTest::newRow("friday evening waits for monday") << office << true << QDateTime() << At(18, 19) << At(21, 9);
    QTest::newRow("a saturday without working days") << office << false << QDateTime() << At(19, 11) << At(19, 11);
    // With no window every hour is open, so Sunday late waits only for Monday's first minute.
    QTest::newRow("sunday, no hours, working days") << QString() << true << QDateTime() << At(20, 23) << At(21, 0);
    QTest::newRow("overnight window, late") << QStringLiteral("22:00-06:00") << false << QDateTime() << At(17, 23)
                                            << At(17, 23);
    QTest::newRow("overnight window, early") << QStringLiteral("22:00-06:00") << false << QDateTime() << At(17, 5)
                                             << At(17, 5);
    // An overnight window spans midnight, so at noon it next opens that evening at 22.
    QTest::newRow("overnight window, daytime") << QStringLiteral("22:00-06:00") << false << QDateTime() << At(17, 12)
                                               << At(17, 22);
    QTest::newRow("start time first") << QString() << false << At(17, 9) << At(16, 8) << At(17, 9);
    // The start time falls on a Saturday while only working days are allowed, so opening moves on
    // to Monday at 9.
    QTest::newRow("start time inside closed hours") << office << true << At(19, 10) << At(16, 8) << At(21, 9);
    // A start time already in the past no longer delays anything.
    QTest::newRow("start time passed") << office << false << At(16, 9) << At(17, 10) << At(17, 10);
  }

  void ScheduleOpensOnlyInItsHoursAndDays() {
    QFETCH(QString, window);
    QFETCH(bool, workingDays);
    QFETCH(QDateTime, startAt);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, nextOpen);
    SendSchedule schedule;
    if (!window.isEmpty()) {
      const auto hours = ParseWindow(window);
      QVERIFY(hours.has_value());
      schedule.windowFrom = hours->first;
      schedule.windowTo = hours->second;
    }
    schedule.workingDaysOnly = workingDays;
    schedule.startAt = startAt;
    QCOMPARE(schedule.NextOpen(now), nextOpen);
    // The schedule counts as open exactly when its next opening is the current moment.
    QCOMPARE(schedule.IsOpen(now), nextOpen == now);
  }

  void WindowAndStartTextsAreRead_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << QStringLiteral("09:00-18:00") << true;
    QTest::newRow("spaces, one-digit hour") << QStringLiteral(" 9:30 - 17:45 ") << true;
    QTest::newRow("full-width tilde") << QStringLiteral("09:00～18:00") << true;
    QTest::newRow("to midnight") << QStringLiteral("20:00-24:00") << true;
    QTest::newRow("empty span") << QStringLiteral("09:00-09:00") << false;
    QTest::newRow("one time") << QStringLiteral("09:00") << false;
    QTest::newRow("not an hour") << QStringLiteral("25:00-26:00") << false;
  }

  void WindowAndStartTextsAreRead() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(ParseWindow(text).has_value(), valid);
    QCOMPARE(ParseStartTime(QStringLiteral("2026-12-17 09:00")), At(17, 9));
    // Month 13 cannot be read, and the failure shows as an invalid date-time.
    QVERIFY(!ParseStartTime(QStringLiteral("2026-13-17 09:00")).isValid());
  }

  // Outside its hours a campaign waits and goes on by itself once the
  // clock reaches them; the daily cap pauses it until the next day, and
  // the day's count outlives the program.
  void ScheduledCampaignWaitsAndGoesOnByItself() {
    QTemporaryDir folder;
    AiosmtpdServer server(QStringLiteral("u"), QString::fromLatin1(kPassword), {});
    QVERIFY(server.Port() > 0);
    const QString path = folder.filePath(QStringLiteral("history.sqlite"));
    SendSchedule schedule;
    schedule.windowFrom = QTime(9, 0);
    schedule.windowTo = QTime(18, 0);
    schedule.workingDaysOnly = true;
    schedule.perDay = 2;
    // The run starts on a Saturday morning, so working-days-only keeps it waiting until Monday at
    // 9.
    HandClock clock(At(19, 10));  // a Saturday
    {
      RunHistory history(path);
      CampaignSession session(nullptr);
      session.SetHistory(&history);
      session.SetSchedule(schedule, clock.Clock());
      QSignalSpy waiting(&session, &CampaignSession::Waiting);
      QSignalSpy finished(&session, &CampaignSession::Finished);
      session.Begin(Rows({"a@y.cn", "b@y.cn", "c@y.cn"}), Message(), {});
      session.Start(LoggedIn(server.Port()));
      QVERIFY(waiting.wait(10000));
      QCOMPARE(waiting.first().at(0).toDateTime(), At(21, 9));
      QVERIFY(session.Running());
      QCOMPARE(server.MessageCount(), 0);

      clock.Set(At(21, 9, 1));
      // Moving the clock into Monday's hours makes the session go on by itself; the cap of two per
      // day then stops it.
      QTRY_COMPARE_WITH_TIMEOUT(server.MessageCount(), 2, 15000);
      // Two sent on Monday: the third waits for Tuesday's hours.
      QTRY_VERIFY_WITH_TIMEOUT(session.WaitingForSchedule(), 15000);
      QCOMPARE(waiting.last().at(0).toDateTime(), At(22, 9));
      // The second argument of Waiting carries the reason, here the text naming the daily cap.
      QVERIFY(waiting.last().at(1).toString().contains(QStringLiteral("每天最多发送")));
      QCOMPARE(finished.count(), 0);
      // Stop emits Finished before returning, and the unsent third row is reported by its index,
      // 2.
      session.Stop();
      QCOMPARE(finished.count(), 1);
      QCOMPARE(finished.first().at(0).value<RunEnd>().notSent, std::vector<int>{2});
    }
    // The program starts again the same Monday: the cap is still reached.
    RunHistory history(path);
    // The reopened file still holds Monday's count for account "u", so the cap stays reached after
    // the program starts again.
    QCOMPARE(history.SentOn("u", At(21, 9).date()), 2);
    CampaignSession session(nullptr);
    session.SetHistory(&history);
    session.SetSchedule(schedule, clock.Clock());
    QSignalSpy waiting(&session, &CampaignSession::Waiting);
    session.Begin(Rows({"c@y.cn"}), Message(), {});
    session.Start(LoggedIn(server.Port()));
    QVERIFY(waiting.wait(10000));
    QCOMPARE(waiting.first().at(0).toDateTime(), At(22, 9));
    QCOMPARE(server.MessageCount(), 2);
    // At Tuesday 9:00 the window opens and a new day's count begins, so the one remaining row goes
    // out and only it is counted for Tuesday.
    clock.Set(At(22, 9, 0));
    QSignalSpy finished(&session, &CampaignSession::Finished);
    QVERIFY(finished.wait(15000));
    QCOMPARE(server.MessageCount(), 3);
    QVERIFY(finished.first().at(0).value<RunEnd>().notSent.empty());
    QCOMPARE(history.SentOn("u", At(22, 9).date()), 1);
  }
};

namespace {
const RegisterTest<RunHistoryTest> registered;
}

}  // namespace campaign::testing

#include "RunHistoryTest.moc"
