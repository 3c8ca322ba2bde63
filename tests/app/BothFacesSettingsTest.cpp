// One Setup.ini, two faces: the window and bulkmail-send must send with the
// same client settings, and refuse the same files with the same words.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/campaign/CampaignSender.h"
#include "cli/SendJob.h"
#include "cli/StartError.h"
#include "tests/support/BoxAnswerer.h"

namespace {

// What a client is told, as one comparable text.
QString ClientSettings(const campaign::SendSettings& s) {
  // Each arg fills the lowest-numbered marker still left, so the calls go from %1 to %14, and the
  // five-string arg fills %4 to %8 at once; security shows as its enum number, and reuse as 0 or
  // 1, as the expected texts below read it.
  return QStringLiteral("host=%1 port=%2 tls=%3 user=%4 password=%5 from=%6 name=%7 helo=%8 "
                        "connections=%9 reuse=%10 retries=%11 pause=%12 perMinute=%13 perHour=%14")
      .arg(QString::fromStdString(s.host))
      .arg(s.port)
      .arg(static_cast<int>(s.security))
      .arg(QString::fromStdString(s.user), QString::fromStdString(s.password), QString::fromStdString(s.fromAddress),
           QString::fromUtf8(s.fromName), QString::fromStdString(s.greetingName))
      .arg(s.run.connections)
      .arg(s.run.reuseSession)
      .arg(s.run.retries)
      .arg(s.run.retryPauseMs)
      .arg(s.run.perMinute)
      .arg(s.run.perHour);
}

// Writes each settings file once, reads it through the command line and then through the window,
// and compares the two readings as text.
class BothFacesSettingsTest : public QObject {
  Q_OBJECT

 private:
  // The window's settings for a run, and the boxes it showed on opening.
  static std::pair<campaign::SendSettings, QStringList> WindowReads(const QString& ini) {
    // Answers every message box with Ok so that opening the window never waits on a user, and
    // keeps the texts shown for the caller.
    support::BoxAnswerer boxes(QMessageBox::Ok);
    app::TfrmMain::Options options;
    options.settingsPath = ini;
    // The desktop opener is replaced so that opening the window starts nothing outside the test.
    options.shellOpen = [](const QString&) { return true; };
    auto window = std::make_unique<app::TfrmMain>(options);
    QTest::qWait(50);  // a problem with the file is shown once the window is up
    const campaign::SendSettings settings = window->Sender().SettingsSnapshot();
    // Closing writes the file back: the comparison is over by then.
    window.reset();
    return {settings, boxes.Texts()};
  }

  // Exactly one half is filled: the settings of a run, or the message of the StartError that
  // refused the file.
  static std::pair<std::optional<campaign::SendSettings>, QString> CommandLineReads(const QString& ini) {
    cli::SendOptions options;
    options.settingsPath = ini;
    try {
      return {cli::SettingsOfRun(options), QString()};
    } catch (const cli::StartError& error) {
      return {std::nullopt, error.Message()};
    }
  }

 private slots:
  // Sealed passwords go to this test object's own key folder, which lives as long as keys_ does.
  void initTestCase() { qputenv("BULKMAIL_CONFIG_DIR", QFile::encodeName(keys_.path())); }

  // Each row gives the bytes of Setup.ini and the text that ClientSettings must give for it from
  // both faces.
  void SameClientSettings_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");
    // Five keys and no PORT or SECURITY, so port and TLS come from the defaults.
    const QByteArray head = "[SETUP]\r\nSMTP=smtp.x.cn\r\nUSRNME=zs\r\nUSRPWD=pw\r\nEMAIL=zs@x.cn\r\nSENDER=zs\r\n";
    const auto with = [&](const char* more) { return head + more; };
    // %1 is the port and %2 the TLS number; the rest are defaults, with pause in milliseconds.
    const QString base = QStringLiteral("host=smtp.x.cn port=%1 tls=%2 user=zs password=pw from=zs@x.cn name=zs helo= "
                                        "connections=1 reuse=0 retries=0 pause=30000 perMinute=0 perHour=0");
    const int none = static_cast<int>(smtp::TUseTLS::utNoTLSSupport);
    const int required = static_cast<int>(smtp::TUseTLS::utUseRequireTLS);
    const int implicit = static_cast<int>(smtp::TUseTLS::utUseImplicitTLS);
    // No SECURITY and no PORT: port 25 and no TLS.
    QTest::newRow("old file of five keys") << head << base.arg(25).arg(none);
    // Never the password in the clear because a server left STARTTLS out.
    QTest::newRow("STARTTLS is required, its port by default") << with("SECURITY=STARTTLS\r\n") << base.arg(587).arg(required);
    // SSL alone gives port 465 with implicit TLS.
    QTest::newRow("SSL without PORT takes 465") << with("SECURITY=SSL\r\n") << base.arg(465).arg(implicit);
    // The keyword is matched without case, and an explicit PORT of 994 is kept.
    QTest::newRow("lower-case keyword") << with("SECURITY=ssl\r\nPORT=994\r\n") << base.arg(994).arg(implicit);
    // PORT=25 is ignored because the server field already names 2525.
    QTest::newRow("host:port in the server field wins over PORT")
        << QByteArray("[SETUP]\r\nSMTP=smtp.x.cn:2525\r\nUSRNME=zs\r\nUSRPWD=pw\r\nEMAIL=zs@x.cn\r\nSENDER=zs\r\n"
                      "PORT=25\r\nSECURITY=SSL\r\n")
        << base.arg(2525).arg(implicit);
    // The brackets are removed from the host: "[::1]:587" gives host ::1 and port 587.
    QTest::newRow("bracketed IPv6 with a port")
        << QByteArray("[SETUP]\r\nSMTP=[::1]:587\r\nUSRNME=zs\r\nUSRPWD=pw\r\nEMAIL=zs@x.cn\r\nSENDER=zs\r\n"
                      "SECURITY=STARTTLS\r\n")
        << base.arg(587).arg(required).replace(QStringLiteral("host=smtp.x.cn"), QStringLiteral("host=::1"));
    // RETRYPAUSE is read in seconds: 300 becomes pause=300000.
    QTest::newRow("run options count in both")
        << with("CONNECTIONS=8\r\nREUSESESSION=1\r\nRETRIES=2\r\nRETRYPAUSE=300\r\nPERMINUTE=30\r\nPERHOUR=900\r\n")
        << base.arg(25).arg(none)
               .replace(QStringLiteral("connections=1 reuse=0 retries=0 pause=30000 perMinute=0 perHour=0"),
                        QStringLiteral("connections=8 reuse=1 retries=2 pause=300000 perMinute=30 perHour=900"));
    // The three bytes before "[SETUP]" are skipped, so SSL is still read from the section.
    QTest::newRow("a byte order mark before the section") << QByteArray("\xEF\xBB\xBF") + with("SECURITY=SSL\r\n")
                                                           << base.arg(465).arg(implicit);
    // The sender name is read as UTF-8 even with no mark, and ClientSettings decodes fromName as
    // UTF-8 to compare it.
    QTest::newRow("UTF-8 sender name without a mark")
        << QByteArray("[SETUP]\r\nSMTP=smtp.x.cn\r\nUSRNME=zs\r\nUSRPWD=pw\r\nEMAIL=zs@x.cn\r\nSENDER=张三\r\n")
        << base.arg(25).arg(none).replace(QStringLiteral("name=zs"), QStringLiteral("name=张三"));
  }
  void SameClientSettings() {
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    const QString ini = folder.filePath(QStringLiteral("Setup.ini"));
    apptest::WriteBytes(ini, file.toStdString());
    // The command line reads first, because closing the window writes the file back.
    const auto [command, refusal] = CommandLineReads(ini);
    // A refusal fails the row and shows the refusal as its message.
    QVERIFY2(command.has_value(), qPrintable(refusal));
    const auto [window, boxes] = WindowReads(ini);
    // A file both faces accept must open the window without any box.
    QCOMPARE(boxes, QStringList());
    QCOMPARE(ClientSettings(*command), expected);
    QCOMPARE(ClientSettings(window), expected);
  }

  // The window cannot refuse to open: it says the same sentence and shows
  // a choice that never sends the password in the clear.
  void SameRefusal_data() {
    // Each row gives a file the command line must refuse and the words that its refusal must
    // contain.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("says");
    QTest::newRow("unknown SECURITY") << QByteArray("[SETUP]\r\nSMTP=h.x.cn\r\nSECURITY=TLS\r\n")
                                      << QStringLiteral("SECURITY=TLS");
    QTest::newRow("port out of range") << QByteArray("[SETUP]\r\nSMTP=h.x.cn\r\nPORT=70000\r\n")
                                       << QStringLiteral("PORT=70000");
    QTest::newRow("port not a number") << QByteArray("[SETUP]\r\nSMTP=h.x.cn\r\nPORT=25a\r\n")
                                       << QStringLiteral("PORT=25a");
  }
  void SameRefusal() {
    QFETCH(QByteArray, file);
    QFETCH(QString, says);
    QTemporaryDir folder;
    const QString ini = folder.filePath(QStringLiteral("Setup.ini"));
    apptest::WriteBytes(ini, file.toStdString());
    const auto [command, refusal] = CommandLineReads(ini);
    QVERIFY(!command.has_value());
    QVERIFY2(refusal.contains(says), qPrintable(refusal));
    const auto [window, boxes] = WindowReads(ini);
    // The window opens all the same and shows exactly one box.
    QCOMPARE(boxes.size(), 1);
    // The same sentence; the command line adds English for a script's
    // log, the window's error box a full stop.
    const QString sentence = refusal.section(QStringLiteral(" ("), 0, 0);
    // The box must say the part of the refusal before " (", followed by a full stop; for example
    // "A (B)" must appear as "A.".
    QCOMPARE(boxes.front(), sentence + QLatin1Char('.'));
    // Only the SECURITY rows check that the window did not fall back to no TLS.
    QVERIFY(window.security != smtp::TUseTLS::utNoTLSSupport || !says.startsWith(QStringLiteral("SECURITY")));
  }

 private:
  QTemporaryDir keys_;
};

// Registered when the program starts, so the tests' main runs it with the others.
const apptest::RegisterTest<BothFacesSettingsTest> registerBothFaces;

}  // namespace

#include "BothFacesSettingsTest.moc"
