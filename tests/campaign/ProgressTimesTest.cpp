/*
 * Table-driven checks of the two figures the progress display shows: FormatClockTime turns a
 * duration into hours:minutes:seconds, and EstimateRemaining projects the time left from the time
 * spent and the rows finished. Each _data slot feeds rows to the slot of the same name through
 * QFETCH.
 */
#include <QtTest>
#include <optional>

#include "TestRegistry.h"
#include "campaign/ProgressTimes.h"

namespace campaign::testing {

using std::chrono::milliseconds;

class ProgressTimesTest : public QObject {
  Q_OBJECT

 private slots:
  // Seconds are truncated, not rounded (999 ms is 00:00:00, 61500 ms is 00:01:01); hours keep
  // growing past a day (100 h 59 s is 100:00:59); a negative duration shows as zero.
  void FormatsClockTime_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00:00");
    QTest::newRow("under a second") << qint64(999) << QStringLiteral("00:00:00");
    QTest::newRow("seconds and minutes") << qint64(61'500) << QStringLiteral("00:01:01");
    QTest::newRow("hours") << qint64((2 * 3600 + 3 * 60 + 4) * 1000LL) << QStringLiteral("02:03:04");
    QTest::newRow("past a day") << qint64((100 * 3600 + 59) * 1000LL) << QStringLiteral("100:00:59");
    QTest::newRow("negative") << qint64(-5000) << QStringLiteral("00:00:00");
  }
  void FormatsClockTime() {
    QFETCH(qint64, ms);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(FormatClockTime(milliseconds(ms))), expected);
  }

  // The expected figure is elapsed × (total − finished) / finished: 4000 ms for one of three gives
  // 4000 × 2 / 1 = 8000. Multiplying before dividing matters: 1 ms for 4 rows of 1004 gives 1 ×
  // 1000 / 4 = 250, where a per-row time in whole milliseconds would be 0. The last row's product,
  // 3.6e6 × 999000, needs 64 bits.
  void EstimatesRemaining_data() {
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<int>("finished");
    QTest::addColumn<int>("total");
    QTest::addColumn<qint64>("expected");  // -1: unknown
    QTest::newRow("nothing finished yet") << qint64(4000) << 0 << 3 << qint64(-1);
    QTest::newRow("one of three") << qint64(4000) << 1 << 3 << qint64(8000);
    QTest::newRow("two of three") << qint64(10'000) << 2 << 3 << qint64(5000);
    QTest::newRow("all finished") << qint64(12'000) << 3 << 3 << qint64(0);
    QTest::newRow("more finished than counted") << qint64(12'000) << 4 << 3 << qint64(0);
    QTest::newRow("rows faster than a millisecond") << qint64(1) << 4 << 1004 << qint64(250);
    QTest::newRow("many rows") << qint64(3'600'000) << 1000 << 1'000'000 << qint64(3'596'400'000);
  }
  void EstimatesRemaining() {
    QFETCH(qint64, elapsed);
    QFETCH(int, finished);
    QFETCH(int, total);
    QFETCH(qint64, expected);
    // Nothing finished gives no estimate at all; finished at or beyond total gives zero.
    const std::optional<milliseconds> remaining = EstimateRemaining(milliseconds(elapsed), finished, total);
    if (expected < 0) {
      QVERIFY(!remaining.has_value());
    } else {
      QVERIFY(remaining.has_value());
      QCOMPARE(qint64(remaining->count()), expected);
    }
  }
};

namespace {
const RegisterTest<ProgressTimesTest> registered;
}

}  // namespace campaign::testing

#include "ProgressTimesTest.moc"
