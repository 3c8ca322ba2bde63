/*
 * Checks that RunOptionsBox shows and writes the run options held in Setup.ini, reading them
 * through ReadStoredSetup and IniFile. A file without run keys gives default RunOptions and, when
 * written back untouched, gains no CONNECTIONS key; options set in one box come back equal in
 * another; hand-edited connection counts are replaced or clamped.
 */
#include <QCheckBox>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"
#include "app/campaign/RunOptionsBox.h"
#include "campaign/SetupFile.h"
#include "platform/IniFile.h"

namespace campaign::testing {

class RunOptionsBoxTest : public QObject {
  Q_OBJECT

 private slots:
  // An old Setup.ini (no run keys) gives the plain behaviour and, untouched,
  // is written back without them.
  void OldFileKeepsThePlainBehaviourAndItsKeys() {
    QTemporaryDir folder;
    const std::string path = QFile::encodeName(folder.filePath(QStringLiteral("Setup.ini"))).toStdString();
    platform::IniFile::WriteString(path, "SETUP", "SMTP", "mail.x.cn");
    RunOptionsBox box;
    box.SetOptions(campaign::ReadStoredSetup(path).run);
    QVERIFY(box.Options() == RunOptions());
    box.Write(path);
    // "none" is returned only when the key is absent, so this proves Write added no CONNECTIONS
    // key.
    QCOMPARE(platform::IniFile::ReadString(path, "SETUP", "CONNECTIONS", "none"), std::string("none"));
  }

  void OptionsRoundTripThroughTheFile() {
    QTemporaryDir folder;
    const std::string path = QFile::encodeName(folder.filePath(QStringLiteral("Setup.ini"))).toStdString();
    RunOptions options;
    options.retries = 3;
    options.retryPauseMs = 45000;
    options.perMinute = 20;
    options.perHour = 300;
    options.connections = 8;
    options.reuseSession = true;
    RunOptionsBox written;
    written.SetOptions(options);
    written.Write(path);
    RunOptionsBox read;
    read.SetOptions(campaign::ReadStoredSetup(path).run);
    QVERIFY(read.Options() == options);
  }

  // Hand-edited values: what cannot be read falls back, what is out of
  // range is held within it.
  void BadValuesAreHeldInRange_data() {
    QTest::addColumn<QByteArray>("connections");
    QTest::addColumn<int>("expected");
    // Text that is not a number falls back to one connection.
    QTest::newRow("not a number") << QByteArray("many") << 1;
    // A count above the limit is clamped to kMaxConnections.
    QTest::newRow("too many") << QByteArray("99") << RunOptions::kMaxConnections;
    // Zero is raised to one, the least number of connections.
    QTest::newRow("none") << QByteArray("0") << 1;
    QTest::newRow("four") << QByteArray("4") << 4;
  }

  void BadValuesAreHeldInRange() {
    QFETCH(QByteArray, connections);
    QFETCH(int, expected);
    QTemporaryDir folder;
    const std::string path = QFile::encodeName(folder.filePath(QStringLiteral("Setup.ini"))).toStdString();
    platform::IniFile::WriteString(path, "SETUP", "CONNECTIONS", connections.toStdString());
    RunOptionsBox box;
    box.SetOptions(campaign::ReadStoredSetup(path).run);
    QCOMPARE(box.Options().connections, expected);
  }
};

namespace {
const RegisterTest<RunOptionsBoxTest> registered;
}

}  // namespace campaign::testing

#include "RunOptionsBoxTest.moc"
