/*
 * Checks the command-line face of the program: ParseCommandLine's options and refusals, the
 * schedule that ScheduleOf builds, and the help text. It also reads the window's Setup.ini into
 * SendSettings, loads recipient workbooks, and checks the text of the progress line. initTestCase
 * points BULKMAIL_CONFIG_DIR at a temporary folder before any slot runs, and the chinese_ member
 * holds the Simplified Chinese system for the whole run, so both the sealed password and the
 * narrow texts behave as they do for a user of that system. The file runs as its own program
 * through QTEST_GUILESS_MAIN, not through the shared registry.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "cli/SendJob.h"
#include "cli/CommandLine.h"
#include "cli/ListFile.h"
#include "cli/StartError.h"
#include "cli/ProgressLine.h"
#include "campaign/SetupFile.h"
#include "platform/IniFile.h"
#include "platform/SecretProtector.h"
#include "platform/System.h"

namespace {

// Returns the path even when the file could not be written; the read that follows then fails
// instead.
QString Write(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
  const QString path = folder.filePath(name);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  return path;
}

// Arguments as the program gets them.
QStringList Args(std::initializer_list<const char*> texts) {
  QStringList list;
  // Converts from UTF-8, so Chinese arguments arrive as the program gets them.
  for (const char* text : texts) list.append(QString::fromUtf8(text));
  return list;
}

}  // namespace

class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(keys_.isValid());
    // Set before the first slot, so the password sealed in SetupFileReadsTheWindowsKeys and the
    // foreign one refused later both go through the key kept in this folder.
    qputenv("BULKMAIL_CONFIG_DIR", QFile::encodeName(keys_.path()));
  }

  void Understood() {
    // Mixes the "--opt value" and "--opt=value" forms; --attach repeats, and each value is kept in
    // order.
    const cli::ParsedCommandLine parsed = cli::ParseCommandLine(Args(
        {"--settings", "s.ini", "--list=l.csv", "--body", "b.html", "--subject", "主题", "--attach", "a.pdf",
         "--attach", "b.pdf", "--connections", "4", "--rate=120", "--dry-run", "--reasons", "r.csv"}));
    QCOMPARE(parsed.error, QString());
    const cli::SendOptions& o = parsed.options;
    QCOMPARE(o.settingsPath, QStringLiteral("s.ini"));
    QCOMPARE(o.listPath, QStringLiteral("l.csv"));
    QCOMPARE(o.subject, QStringLiteral("主题"));
    QCOMPARE(o.attachments, Args({"a.pdf", "b.pdf"}));
    QCOMPARE(o.connections, std::optional<int>(4));
    // --rate is stored as a number per minute.
    QCOMPARE(o.perMinute, std::optional<int>(120));
    QVERIFY(o.dryRun);
    QVERIFY(!o.resume);
    QCOMPARE(o.reasons, QStringLiteral("r.csv"));
    // What the window's content panel starts with.
    QCOMPARE(o.contentType, QStringLiteral("text/html"));
    QCOMPARE(o.charset, QStringLiteral("gb2312"));
  }

  void Refused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    // Both required options are present, so each row below is refused only for its own reason.
    const QStringList needed = Args({"--list", "l", "--body", "b"});
    QTest::newRow("unknown option") << (needed + Args({"--sned"})) << QStringLiteral("无法识别的参数：--sned");
    QTest::newRow("value missing at the end") << (needed + Args({"--subject"})) << QStringLiteral("缺少值");
    // 16 connections is the most accepted; 17 is refused with a message naming the range.
    QTest::newRow("connections above the limit") << (needed + Args({"--connections", "17"}))
                                                  << QStringLiteral("1 到 16");
    QTest::newRow("connections not a number") << (needed + Args({"--connections", "x"}))
                                               << QStringLiteral("整数");
    QTest::newRow("negative rate") << (needed + Args({"--rate", "-1"})) << QStringLiteral("--rate");
    QTest::newRow("no list") << Args({"--body", "b"}) << QStringLiteral("--list");
    QTest::newRow("no body") << Args({"--list", "l"}) << QStringLiteral("--body");
    QTest::newRow("flag given a value") << (needed + Args({"--dry-run=yes"})) << QStringLiteral("--dry-run");
    QTest::newRow("start time without a date") << (needed + Args({"--start-at", "09:00"}))
                                                << QStringLiteral("--start-at");
    QTest::newRow("window of one time") << (needed + Args({"--window", "09:00"})) << QStringLiteral("--window");
    // Equal start and end times make an empty window, even when written in different forms.
    QTest::newRow("window that is empty") << (needed + Args({"--window", "9:00-09:00"}))
                                          << QStringLiteral("--window");
    QTest::newRow("no messages a day") << (needed + Args({"--per-day", "0"})) << QStringLiteral("--per-day");
  }
  void Refused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    const QString error = cli::ParseCommandLine(arguments).error;
    // Only part of the message is compared, so the full wording may say more.
    QVERIFY2(error.contains(says), qPrintable(error));
  }

  // The schedule's options become the schedule both faces send by.
  void ScheduleOptionsGiveTheSchedule() {
    const cli::ParsedCommandLine parsed = cli::ParseCommandLine(
        Args({"--list", "l", "--body", "b", "--start-at", "2026-12-17 09:00", "--window=08:30-17:45",
              "--working-days", "--per-day", "500"}));
    QCOMPARE(parsed.error, QString());
    const campaign::SendSchedule schedule = cli::ScheduleOf(parsed.options);
    // "2026-12-17 09:00" is read as local date and time; "--window=08:30-17:45" gives the two ends
    // below.
    QCOMPARE(schedule.startAt, QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    QCOMPARE(schedule.windowFrom, QTime(8, 30));
    QCOMPARE(schedule.windowTo, QTime(17, 45));
    QVERIFY(schedule.workingDaysOnly);
    QCOMPARE(schedule.perDay, 500);
    // Without schedule options the schedule is Empty().
    QVERIFY(cli::ScheduleOf(cli::ParseCommandLine(Args({"--list", "l", "--body", "b"})).options).Empty());
  }

  void ResumeAndHelpNeedNoListOrBody() {
    for (const QString& alone : {QStringLiteral("--resume"), QStringLiteral("--help"), QStringLiteral("--version")}) {
      // Each of these alone parses without error, although every other run needs --list and
      // --body.
      QCOMPARE(cli::ParseCommandLine({alone}).error, QString());
    }
  }

  void HelpIsInBothLanguages() {
    // The help must name every option and carry both the Chinese and the English word for usage.
    const QString help = cli::HelpText();
    for (const char* option : {"--settings", "--list", "--subject", "--body", "--content-type", "--charset", "--attach",
                               "--success-log", "--fail-log", "--reasons", "--connections", "--rate", "--dry-run",
                               "--resume"}) {
      QVERIFY2(help.contains(QLatin1String(option)), option);
    }
    QVERIFY(help.contains(QStringLiteral("用法")));
    QVERIFY(help.contains(QStringLiteral("usage")));
  }

  // The window's settings file, the sealed password included.
  void SetupFileReadsTheWindowsKeys() {
    QTemporaryDir folder;
    const QString ini = folder.filePath(QStringLiteral("Setup.ini"));
    const std::string path = QFile::encodeName(ini).toStdString();
    // The name is written in the system's ANSI code page, as the window writes it; the line below
    // expects it back as Unicode.
    const std::string name = platform::System::AnsiCodePage().FromUtf8("张三");
    for (const auto& [key, value] :
         std::vector<std::pair<const char*, std::string>>{{"SMTP", "smtp.x.cn"},
                                                          {"USRNME", "zs"},
                                                          {"USRPWD", platform::SecretProtector::Protect("密码1")},
                                                          {"EMAIL", "zs@x.cn"},
                                                          {"SENDER", name},
                                                          {"PORT", "587"},
                                                          {"SECURITY", "starttls"},
                                                          {"HELONAME", "me.x.cn"}}) {
      platform::IniFile::WriteString(path, "SETUP", key, value);
    }
    const campaign::SendSettings settings = campaign::ReadSendSettings(QFile::encodeName(ini).toStdString());
    QCOMPARE(settings.host, std::string("smtp.x.cn"));
    QCOMPARE(settings.user, std::string("zs"));
    QCOMPARE(settings.password, std::string("密码1"));
    QCOMPARE(settings.fromAddress, std::string("zs@x.cn"));
    QCOMPARE(settings.fromName, std::string("张三"));  // the message's texts are Unicode
    QCOMPARE(settings.port, 587);
    // Required, as the window has it: never a login in the clear when
    // the server, or someone in the path, leaves STARTTLS out.
    QVERIFY(settings.security == smtp::TUseTLS::utUseRequireTLS);
    QCOMPARE(settings.greetingName, std::string("me.x.cn"));
  }

  // An old file: five keys, a password typed in plain, no port.
  void OldSetupFileStillWorks() {
    QTemporaryDir folder;
    const QString ini = Write(folder, QStringLiteral("Setup.ini"),
                              "[SETUP]\r\nSMTP=smtp.x.cn\r\nUSRNME=zs\r\nUSRPWD=plain\r\nEMAIL=zs@x.cn\r\nSENDER=zs\r\n");
    const campaign::SendSettings settings = campaign::ReadSendSettings(QFile::encodeName(ini).toStdString());
    QCOMPARE(settings.password, std::string("plain"));
    // A missing PORT gives 25, a missing SECURITY gives no TLS, and a password not in the sealed
    // form is taken as written.
    QCOMPARE(settings.port, 25);
    QVERIFY(settings.security == smtp::TUseTLS::utNoTLSSupport);
  }

  void SetupFileThatCannotStartARun_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("says");
    QTest::newRow("no server") << QByteArray("[SETUP]\r\nEMAIL=a@x.cn\r\n") << QStringLiteral("没有SMTP服务器");
    // 70000 is above the highest TCP port, 65535.
    QTest::newRow("port out of range") << QByteArray("[SETUP]\r\nSMTP=h\r\nPORT=70000\r\n") << QStringLiteral("端口");
    QTest::newRow("unknown security") << QByteArray("[SETUP]\r\nSMTP=h\r\nSECURITY=TLS1\r\n")
                                      << QStringLiteral("SECURITY");
    // Sealed under a key that is not this user's.
    QTest::newRow("foreign password") << QByteArray("[SETUP]\r\nSMTP=h\r\nUSRPWD=ENC1:") +
                                             QByteArray(60, 'A').toBase64() + "\r\n"
                                      << QStringLiteral("无法解开");
  }
  void SetupFileThatCannotStartARun() {
    QFETCH(QByteArray, content);
    QFETCH(QString, says);
    QTemporaryDir folder;
    try {
      campaign::ReadSendSettings(QFile::encodeName(Write(folder, QStringLiteral("Setup.ini"), content)).toStdString());
      // Reached only when ReadSendSettings returns normally instead of throwing SetupError.
      QFAIL("accepted");
    } catch (const campaign::SetupError& error) {
      QVERIFY2(QString::fromUtf8(error.what()).contains(says), error.what());
    }
  }

  // A workbook gives its first sheet, old .xls or .xlsx alike.
  void WorkbookListGivesTheFirstSheet_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("addresses");
    // The addresses are expected in the sheet's order and case, as written.
    QTest::newRow(".xlsx") << QStringLiteral("recipients.xlsx")
                           << QStringList{QStringLiteral("zhangsan@example.com"), QStringLiteral("lisi@example.com"),
                                          QStringLiteral("wangxm@example.com")};
    QTest::newRow(".xls") << QStringLiteral("members.xls")
                          << QStringList{QStringLiteral("zhangsan@example.com"), QStringLiteral("lisi@example.com"),
                                         QStringLiteral("noname@example.com"), QStringLiteral("WANGXM@example.com")};
  }
  void WorkbookListGivesTheFirstSheet() {
    QFETCH(QString, file);
    QFETCH(QStringList, addresses);
    const cli::LoadedList loaded = cli::LoadRecipientFile(QStringLiteral(BULKMAIL_TEST_DATA_DIR "/") + file);
    QStringList got;
    for (const campaign::RunRow& row : loaded.rows) got << QString::fromStdString(row.address);
    QCOMPARE(got, addresses);
    // Each workbook must report exactly one duplicate in its summary.
    QCOMPARE(loaded.summary.duplicates, size_t(1));
  }

  // The first sheet of this workbook holds only a note.
  void WorkbookWithoutAddressesOnItsFirstSheetCannotStart() {
    try {
      cli::LoadRecipientFile(QStringLiteral(BULKMAIL_TEST_DATA_DIR "/customers.xls"));
      QFAIL("accepted");
    } catch (const cli::StartError& error) {
      // The message asks which column holds the mail address.
      QVERIFY2(error.Message().contains(QStringLiteral("哪一列是邮箱地址")), qPrintable(error.Message()));
    }
  }

  void ProgressLine_data() {
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<QString>("line");
    QTest::newRow("before the first row") << 0 << 0 << 0
                                          << QStringLiteral("0/100 成功 0 失败 0 | 0.0 封/分 | 已用 00:00:00 | 剩余 --:--:--");
    QTest::newRow("a quarter in a minute") << 25 << 1 << 60000
                                           << QStringLiteral("25/100 成功 24 失败 1 | 25.0 封/分 | 已用 00:01:00 | 剩余 00:03:00");
    QTest::newRow("all done") << 100 << 0 << 3723000
                              << QStringLiteral("100/100 成功 100 失败 0 | 1.6 封/分 | 已用 01:02:03 | 剩余 00:00:00");
  }
  void ProgressLine() {
    QFETCH(int, done);
    QFETCH(int, failed);
    QFETCH(int, elapsedMs);
    QFETCH(QString, line);
    // The fields are done, a total of 100, succeeded (done minus failed), failed, and elapsed
    // time.
    const cli::Progress progress{done, 100, done - failed, failed, std::chrono::milliseconds(elapsedMs)};
    QCOMPARE(cli::ProgressText(progress), line);
  }

 private:
  // Built with the test object, before initTestCase, so the Chinese system holds for every slot.
  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
  QTemporaryDir keys_;
};

// Makes this file's own main without a GUI application, running only this class.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
