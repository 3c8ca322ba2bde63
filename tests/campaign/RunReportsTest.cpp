#include <QEventLoop>
#include <QSignalSpy>
#include <functional>
#include <QTimer>
#include <QtTest>
#include <thread>
#include <vector>

#include "TestRegistry.h"
#include "campaign/CampaignRun.h"
#include "campaign/RunReports.h"

namespace campaign::testing {

namespace {

// What reached the receiving thread, in the order it came: +row for a
// start, -row for an outcome, 0 for the end.
using Heard = std::vector<int>;

// A run that is never started: the test plays its sending threads, which
// is all a run's reports are.
CampaignRun IdleRun() { return CampaignRun({}, SendSettings{}, MessageTemplate{}, nullptr); }

void PlaySendingThread(CampaignRun& run, int rows) {
  for (int row = 1; row <= rows; ++row) {
    emit run.RowStarted(row, row, 0);
    emit run.RowFinished(row, RowOutcome{});
  }
  emit run.Finished(RunEnd{});
}

Heard Expected(int rows) {
  Heard heard;
  for (int row = 1; row <= rows; ++row) {
    heard.push_back(row);
    heard.push_back(-row);
  }
  heard.push_back(0);
  return heard;
}

// Listens to `reports` and keeps what comes; `onFirstOutcome` runs inside
// the first outcome's slot.
class Listener {
 public:
  explicit Listener(RunReports& reports, std::function<void()> onFirstOutcome = {}) : reports_(reports) {
    QObject::connect(&reports, &RunReports::RowStarted, &reports, [this](int row, int, int) { heard_.push_back(row); });
    QObject::connect(&reports, &RunReports::RowFinished, &reports, [this, onFirstOutcome](int row, const RowOutcome&) {
      heard_.push_back(-row);
      if (onFirstOutcome && heard_.size() == 2) onFirstOutcome();
    });
    QObject::connect(&reports, &RunReports::Finished, &reports, [this](const RunEnd&) {
      heard_.push_back(0);
      ended_ = true;
    });
  }
  bool WaitForEnd() {
    if (ended_) return true;
    QEventLoop loop;
    QObject::connect(&reports_, &RunReports::Finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return ended_;
  }
  const Heard& Reports() const { return heard_; }

 private:
  RunReports& reports_;
  Heard heard_;
  bool ended_ = false;
};

}  // namespace

class RunReportsTest : public QObject {
  Q_OBJECT

 private slots:
  // Thousands of rows reported from another thread reach this one whole
  // and in order, the end last.
  void EveryReportArrivesInTheRunsOrder() {
    CampaignRun run = IdleRun();
    RunReports reports;
    reports.Listen(run);
    Listener listener(reports);
    std::thread sending([&run] { PlaySendingThread(run, 5000); });
    const bool ended = listener.WaitForEnd();
    sending.join();
    QVERIFY(ended);
    QCOMPARE(listener.Reports(), Expected(5000));
  }

  // A receiver that opens an event loop of its own while a batch is being
  // handed on (a question box, a dialog) hears the rest from in there: in
  // the same order, each once, the end still last.
  void AReceiversOwnEventLoopKeepsTheOrder() {
    CampaignRun run = IdleRun();
    RunReports reports;
    reports.Listen(run);
    std::thread sending;
    Listener listener(reports, [&] {
      sending = std::thread([&run] { PlaySendingThread(run, 300); });
      QEventLoop nested;
      QTimer::singleShot(300, &nested, &QEventLoop::quit);
      nested.exec();
    });
    emit run.RowStarted(0, 0, 0);
    emit run.RowFinished(0, RowOutcome{});
    const bool ended = listener.WaitForEnd();
    sending.join();
    QVERIFY(ended);
    Heard expected = {0, 0};
    for (const int report : Expected(300)) expected.push_back(report);
    QCOMPARE(listener.Reports(), expected);
  }

  // A row's report does not wait for the end of the run: the window shows
  // each row while the campaign goes on.
  void ARowsReportComesWhileTheRunGoesOn() {
    CampaignRun run = IdleRun();
    RunReports reports;
    reports.Listen(run);
    QSignalSpy finished(&reports, &RunReports::RowFinished);
    std::thread sending([&run] { emit run.RowFinished(7, RowOutcome{}); });
    sending.join();
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 7);
  }
};

namespace {
const RegisterTest<RunReportsTest> registered;
}

}  // namespace campaign::testing

#include "RunReportsTest.moc"
