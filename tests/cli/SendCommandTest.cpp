#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <map>

#include "AiosmtpdServer.h"
#include "platform/IniFile.h"
#include "platform/SecretProtector.h"
#include "platform/System.h"

using campaign::testing::AiosmtpdServer;
using campaign::testing::ReadWithPythonEmail;

namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Gbk(const char* utf8) { return QByteArray::fromStdString(platform::System::AnsiCodePage().FromUtf8(utf8)); }

// The recipients each message of the server went to, counted.
std::map<QString, int> Deliveries(const AiosmtpdServer& server) {
  std::map<QString, int> count;
  for (int n = 1; n <= server.MessageCount(); ++n) {
    for (const QString& line : server.Envelope(n)) {
      if (line.startsWith(QStringLiteral("RCPT TO:"))) ++count[line.mid(9).chopped(1)];
    }
  }
  return count;
}

}  // namespace

// bulkmail-send as a user runs it: its own process, a Setup.ini written as
// the window writes it (password sealed), a real SMTP server.
class SendCommandTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(folder_.isValid());
    work_ = std::make_unique<QTemporaryDir>();
    qputenv("BULKMAIL_CONFIG_DIR", QFile::encodeName(work_->filePath(QStringLiteral("config"))));
    QDir().mkpath(work_->filePath(QStringLiteral("config")));
    Write(QStringLiteral("body.html"), "<p>你好 <%mail%></p>\r\n");
  }

  // One refused address among three of a CSV: status 1, and the logs and
  // the reasons as the window writes them.
  void RefusedAddressGivesStatusOneLogsAndReasons() {
    AiosmtpdServer server(QStringLiteral("zs"), QStringLiteral("pw"),
                          {QStringLiteral("--refuse"), QStringLiteral("bad@x.cn"), QStringLiteral("--auth-required")});
    QVERIFY(server.Port() > 0);
    WriteSetup(server.Port());
    Write(QStringLiteral("list.csv"), "姓名,邮箱\r\n张三,a@x.cn\r\n李四,bad@x.cn\r\n王五,c@x.cn\r\n");
    const int status = Run({"--list", Path("list.csv"), "--subject", "通知", "--success-log", Path("ok.txt"),
                            "--fail-log", Path("fail.txt"), "--reasons", Path("reasons.csv")});
    QCOMPARE(status, 1);
    QCOMPARE(ReadFile(Path("ok.txt")), Gbk("张三<|>a@x.cn\r\n王五<|>c@x.cn\r\n"));
    QCOMPARE(ReadFile(Path("fail.txt")), Gbk("李四<|>bad@x.cn\r\n"));
    const QList<QByteArray> reasons = ReadFile(Path("reasons.csv")).split('\n');
    QCOMPARE(reasons.value(0), Gbk("地址,姓名,时间,代码,增强代码,内容,原因\r"));
    QVERIFY2(reasons.value(1).startsWith("bad@x.cn," + Gbk("李四") + ','), reasons.value(1).constData());
    QVERIFY2(reasons.value(1).contains(",550,5.1.1," + Gbk("收件人被拒绝 (550 5.1.1)：")), reasons.value(1).constData());
    QVERIFY2(reasons.value(1).endsWith(",recipient-refused\r"), reasons.value(1).constData());
    QCOMPARE(reasons.size(), 3);  // the header, one row, the empty rest after the last CR LF
    for (const char* written : {"ok.txt", "fail.txt", "reasons.csv"}) {
      struct stat info {};
      QVERIFY2(::stat(QFile::encodeName(Path(written)).constData(), &info) == 0, written);
      QVERIFY2((info.st_mode & 0777) == 0600, written);
    }

    QCOMPARE(server.MessageCount(), 2);
    const QJsonObject first = ReadWithPythonEmail(server.MessagePath(1));
    QCOMPARE(first.value(QStringLiteral("subject")).toString(), QStringLiteral("通知"));
    QVERIFY(first.value(QStringLiteral("body")).toString().contains(QStringLiteral("你好 a@x.cn")));
    QCOMPARE(first.value(QStringLiteral("from")).toArray().at(0).toArray().at(0).toString(), QStringLiteral("张三丰"));
  }

  // A start time a little ahead: the program says until when it waits,
  // sends nothing before, then every row; the run is in the history
  // beside the journal.
  void StartTimeWaitsThenSends() {
    AiosmtpdServer server(QStringLiteral("zs"), QStringLiteral("pw"), {});
    QVERIFY(server.Port() > 0);
    WriteSetup(server.Port());
    Write(QStringLiteral("list.txt"), "a@x.cn\r\nb@x.cn\r\n");
    // Whole seconds, as the option is written: the program may go the
    // moment that second begins.
    const QDateTime startAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 3);
    QProcess process;
    Start(process, {"--list", Path("list.txt"), "--start-at", startAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    QTest::qWait(1000);
    QCOMPARE(server.MessageCount(), 0);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QDateTime::currentDateTime() >= startAt);
    QCOMPARE(server.MessageCount(), 2);
    QVERIFY(process.readAllStandardOutput().contains("waiting until"));
    QVERIFY(QFile::exists(Path("send-history.sqlite")));
  }

  // A mailbox the server calls unknown gets no mail from the next run,
  // which says so and lists it among the reasons, until the user insists.
  void UnknownMailboxIsSkippedNextTimeUnlessInsisted() {
    AiosmtpdServer server(QStringLiteral("zs"), QStringLiteral("pw"),
                          {QStringLiteral("--refuse"), QStringLiteral("bad@x.cn"), QStringLiteral("--refuse-policy"),
                           QStringLiteral("policy@x.cn")});
    QVERIFY(server.Port() > 0);
    WriteSetup(server.Port());
    Write(QStringLiteral("list.csv"), "姓名,邮箱\r\n张三,a@x.cn\r\n李四,bad@x.cn\r\n王五,policy@x.cn\r\n");
    QCOMPARE(Run({"--list", Path("list.csv"), "--subject", "通知", "--unsubscribe-url", "https://x.cn/off"}), 1);
    QCOMPARE(server.MessageCount(), 1);
    // The provider's own unsubscribe button can post to the address given.
    const QByteArray sent = ReadFile(server.MessagePath(1));
    QVERIFY2(sent.contains("<https://x.cn/off?u=BM"), sent.constData());
    QVERIFY(sent.contains("List-Unsubscribe-Post: List-Unsubscribe=One-Click"));
    QVERIFY(sent.contains("List-Id: <zs.list-id.x.cn>"));

    QProcess second;
    Start(second, {"--list", Path("list.csv"), "--subject", "通知", "--reasons", Path("reasons.csv"), "--fail-log",
                   Path("fail.txt")});
    QVERIFY(second.waitForFinished(60000));
    const QString said = QString::fromUtf8(second.readAllStandardOutput() + second.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("跳过 1 个退订或退信地址")), qPrintable(said));
    // The policy refusal says nothing of the mailbox: it is tried again.
    QCOMPARE(server.MessageCount(), 2);
    const QByteArray reasons = ReadFile(Path("reasons.csv"));
    QVERIFY2(reasons.contains("bad@x.cn," + Gbk("李四") + ','), reasons.constData());
    QVERIFY2(reasons.contains(Gbk("已退信：硬退信")), reasons.constData());
    QVERIFY2(reasons.contains(",suppressed\r\n"), reasons.constData());
    // The failure log is for sending again: a skipped row is not in it.
    QVERIFY(!ReadFile(Path("fail.txt")).contains("bad@x.cn"));

    QCOMPARE(Run({"--list", Path("list.csv"), "--subject", "通知", "--ignore-suppression", "--reasons",
                  Path("again.csv")}),
             1);
    QVERIFY(ReadFile(Path("again.csv")).contains(",recipient-refused\r\n"));
    QVERIFY(!ReadFile(Path("again.csv")).contains(",suppressed"));
  }

  // Nothing goes to the server; one .eml per row, as it would have gone.
  void DryRunWritesEmlFilesAndSendsNothing() {
    AiosmtpdServer server(QStringLiteral("zs"), QStringLiteral("pw"), {});
    QVERIFY(server.Port() > 0);
    WriteSetup(server.Port());
    Write(QStringLiteral("list.txt"), "a@x.cn\r\n\r\nb@x.cn\r\n");
    Write(QStringLiteral("价格表.txt"), "price list\r\n");
    const int status = Run({"--list", Path("list.txt"), "--subject", "试发", "--dry-run", "--output-dir", Path("out"),
                            "--attach", work_->filePath(QStringLiteral("价格表.txt"))});
    QCOMPARE(status, 0);
    QCOMPARE(server.MessageCount(), 0);
    const QStringList files = QDir(Path("out")).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files, QStringList({QStringLiteral("00001-a@x.cn.eml"), QStringLiteral("00002-b@x.cn.eml")}));
    const QJsonObject second = ReadWithPythonEmail(QDir(Path("out")).filePath(files[1]));
    QCOMPARE(second.value(QStringLiteral("subject")).toString(), QStringLiteral("试发"));
    QVERIFY(second.value(QStringLiteral("body")).toString().contains(QStringLiteral("你好 b@x.cn")));
    QCOMPARE(second.value(QStringLiteral("defects")).toInt(), 0);
    const QByteArray raw = ReadFile(QDir(Path("out")).filePath(files[1]));
    QVERIFY(raw.contains("Content-Disposition: attachment"));
    QVERIFY(raw.contains(QByteArray("price list\r\n").toBase64()));
  }

  // Ctrl-C in the middle: the rows in flight finish, the journal keeps
  // the rest, and --resume sends exactly those.
  void InterruptThenResumeSendsEveryAddressOnce() {
    AiosmtpdServer server(QStringLiteral("zs"), QStringLiteral("pw"), {});
    QVERIFY(server.Port() > 0);
    WriteSetup(server.Port());
    QByteArray list;
    for (int i = 1; i <= 6; ++i) list += "r" + QByteArray::number(i) + "@x.cn\r\n";
    Write(QStringLiteral("list.txt"), list);
    // Three a minute: the first three go at once, the fourth would wait.
    QProcess first;
    Start(first, {"--list", Path("list.txt"), "--rate", "3", "--success-log", Path("ok1.txt")});
    QTRY_COMPARE_WITH_TIMEOUT(server.MessageCount(), 3, 20000);
    QTest::qWait(200);
    ::kill(static_cast<pid_t>(first.processId()), SIGINT);
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 1);
    QCOMPARE(server.MessageCount(), 3);
    QCOMPARE(ReadFile(Path("ok1.txt")), QByteArray("1<|>r1@x.cn\r\n2<|>r2@x.cn\r\n3<|>r3@x.cn\r\n"));

    QCOMPARE(Run({"--resume", "--success-log", Path("ok2.txt")}), 0);
    const std::map<QString, int> deliveries = Deliveries(server);
    QCOMPARE(deliveries.size(), std::size_t(6));
    for (const auto& [address, times] : deliveries) QVERIFY2(times == 1, qPrintable(address));
    // The log of the resumed run covers the whole campaign.
    QCOMPARE(ReadFile(Path("ok2.txt")).count("<|>"), 6);
    // Nothing is left to resume.
    QCOMPARE(Run({"--resume"}), 2);
  }

  // The login never reaches a file the program writes: not the password,
  // not its base64, not the PLAIN blob. The trace shows where it went,
  // masked, and the journal still holds the rows of an interrupted run.
  void LoginNeverReachesAnyFileWritten_data() {
    QTest::addColumn<QString>("mechanism");
    QTest::newRow("PLAIN") << QStringLiteral("PLAIN");
    QTest::newRow("LOGIN") << QStringLiteral("LOGIN");
  }
  void LoginNeverReachesAnyFileWritten() {
    QFETCH(QString, mechanism);
    const QByteArray password = "Sekr3t-Passw0rd!";
    AiosmtpdServer server(QStringLiteral("zs"), QString::fromLatin1(password),
                          {QStringLiteral("--refuse"), QStringLiteral("bad@x.cn"), QStringLiteral("--auth-required"),
                           QStringLiteral("--mechanisms"), mechanism});
    QVERIFY(server.Port() > 0);
    WriteSetup(server.Port(), password.toStdString());
    Write(QStringLiteral("list.txt"), "bad@x.cn\r\na@x.cn\r\nb@x.cn\r\nc@x.cn\r\n");
    QProcess run;
    Start(run, {"--list", Path("list.txt"), "--rate", "2", "--trace", Path("trace.txt"), "--success-log",
                Path("ok.txt"), "--fail-log", Path("fail.txt"), "--reasons", Path("reasons.csv")});
    QTRY_COMPARE_WITH_TIMEOUT(server.MessageCount(), 1, 20000);
    QTest::qWait(200);
    ::kill(static_cast<pid_t>(run.processId()), SIGINT);
    QVERIFY(run.waitForFinished(20000));

    const QByteArray trace = ReadFile(Path("trace.txt"));
    QVERIFY2(trace.contains("C: EHLO tester"), trace.constData());
    QVERIFY2(trace.contains("C: .\nS: 250"), trace.constData());
    QVERIFY2(trace.contains("****"), trace.constData());
    QVERIFY2(trace.contains("S: 550"), trace.constData());
    QVERIFY(QFile::exists(Path("journal.sqlite")));
    const QByteArray secrets[] = {password, password.toBase64(), QByteArray("\0zs\0" + password).toBase64()};
    for (const QFileInfo& file : QDir(work_->path()).entryInfoList(QDir::Files)) {
      if (file.fileName() == QStringLiteral("Setup.ini")) continue;  // sealed
      const QByteArray bytes = ReadFile(file.filePath());
      for (const QByteArray& secret : secrets) {
        QVERIFY2(!bytes.contains(secret), qPrintable(file.fileName() + QStringLiteral(": ") + QString::fromLatin1(secret)));
      }
    }
  }

  // Another program takes the journal's write lock halfway (as a full disk
  // or a file made read-only would stop the writes): the run ends with the
  // reason naming the file, the logs hold the rows that went out, and once
  // the file is free again --resume sends the rest, none twice.
  void JournalThatCannotBeWrittenStopsTheRunWithItsLogs() {
    AiosmtpdServer server(QStringLiteral("zs"), QStringLiteral("pw"), {});
    QVERIFY(server.Port() > 0);
    WriteSetup(server.Port());
    constexpr int kRows = 100;
    QByteArray list;
    for (int i = 1; i <= kRows; ++i) list += "r" + QByteArray::number(i) + "@x.cn\r\n";
    Write(QStringLiteral("list.txt"), list);
    QProcess run;
    Start(run, {"--list", Path("list.txt"), "--success-log", Path("ok.txt"), "--fail-log", Path("fail.txt")});
    QTRY_VERIFY_WITH_TIMEOUT(server.MessageCount() >= 3, 20000);
    QProcess locker;
    locker.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3, sys\n"
                                 "db = sqlite3.connect(sys.argv[1], timeout=10, isolation_level=None)\n"
                                 "db.execute('BEGIN EXCLUSIVE')\n"
                                 "print('locked', flush=True)\n"
                                 "sys.stdin.read()\n"),
                  Path("journal.sqlite")});
    QVERIFY(locker.waitForReadyRead(15000));
    QCOMPARE(locker.readAll().trimmed(), QByteArray("locked"));
    QVERIFY(run.waitForFinished(30000));
    locker.closeWriteChannel();
    QVERIFY(locker.waitForFinished(10000));

    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 1);
    const QString err = QString::fromUtf8(run.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("无法写入发送记录 %1：").arg(Path("journal.sqlite"))) &&
                 err.contains(QStringLiteral("，已停止发送")),
             qPrintable(err));
    const int delivered = server.MessageCount();
    QVERIFY2(delivered < kRows, "the run ended before the journal was locked");
    QCOMPARE(ReadFile(Path("ok.txt")).count("<|>"), delivered);
    QVERIFY(ReadFile(Path("fail.txt")).isEmpty());

    Run({"--resume", "--success-log", Path("ok2.txt"), "--fail-log", Path("fail2.txt")});
    const std::map<QString, int> deliveries = Deliveries(server);
    for (const auto& [address, times] : deliveries) QVERIFY2(times == 1, qPrintable(address));
    // The row whose outcome the journal could not take reads as unknown:
    // it is not sent again, and it is in neither log (a failure log is
    // for sending again). Every other address has its message.
    const int unknown = kRows - static_cast<int>(ReadFile(Path("ok2.txt")).count("<|>"));
    QVERIFY(unknown <= 1);
    QVERIFY(ReadFile(Path("fail2.txt")).isEmpty());
    QCOMPARE(static_cast<int>(deliveries.size()), kRows);
  }

  // A journal as earlier versions left it (no index, no attachments in
  // it, their paths in a file beside it) resumes with the same message and
  // files, and goes once the campaign is complete.
  void OldJournalResumesWithItsAttachments() {
    AiosmtpdServer server(QStringLiteral("zs"), QStringLiteral("pw"), {});
    QVERIFY(server.Port() > 0);
    WriteSetup(server.Port());
    Write(QStringLiteral("价格表.txt"), "price list\r\n");
    Write(QStringLiteral("journal.sqlite.attachments"), work_->filePath(QStringLiteral("价格表.txt")).toUtf8());
    QProcess old;
    old.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("-c"),
               QStringLiteral(
                   "import sqlite3, sys\n"
                   "db = sqlite3.connect(sys.argv[1])\n"
                   "db.execute('PRAGMA journal_mode=WAL')\n"
                   "db.execute('CREATE TABLE rows (position INTEGER PRIMARY KEY, list_index INTEGER, name BLOB, '\n"
                   "           'address BLOB, state INTEGER, error_class TEXT, code INTEGER, enhanced_code TEXT, '\n"
                   "           'text BLOB, time TEXT)')\n"
                   "db.execute('CREATE TABLE message (key TEXT PRIMARY KEY, value BLOB)')\n"
                   "db.executemany('INSERT INTO rows (position, list_index, name, address, state, time) '\n"
                   "               'VALUES (?, ?, ?, ?, ?, ?)', [(0, 0, b'a', b'a@x.cn', 2, '2026-01-02 03:04:05'),\n"
                   "               (1, 1, b'b', b'b@x.cn', 1, ''), (2, 2, b'c', b'c@x.cn', 0, '')])\n"
                   "db.executemany('INSERT INTO message VALUES (?, ?)', [('subject', b'old'),\n"
                   "               ('body', b'<p>hi <%mail%></p>'), ('content_type', b'text/html'),\n"
                   "               ('charset', b'utf-8'), ('from_address', b'zs@x.cn'), ('receipt', b'')])\n"
                   "db.commit()\n"),
               Path("journal.sqlite")});
    QVERIFY(old.waitForFinished(20000));
    QCOMPARE(old.exitCode(), 0);

    // b@x.cn was in flight: unknown, so the resume leaves it out.
    QCOMPARE(Run({"--resume", "--success-log", Path("ok.txt"), "--fail-log", Path("fail.txt"), "--reasons",
                  Path("reasons.csv")}),
             1);
    QCOMPARE(server.MessageCount(), 1);
    QCOMPARE(Deliveries(server), (std::map<QString, int>{{QStringLiteral("c@x.cn"), 1}}));
    const QByteArray raw = ReadFile(server.MessagePath(1));
    QVERIFY(raw.contains("Subject: old"));
    QVERIFY(raw.contains("Content-Disposition: attachment"));
    QVERIFY(raw.contains(QByteArray("price list\r\n").toBase64()));
    QCOMPARE(ReadFile(Path("ok.txt")), QByteArray("a<|>a@x.cn\r\nc<|>c@x.cn\r\n"));
    // Unknown is not failed: not in the failure log, which is for sending
    // again, but in the reasons with the others that did not surely go.
    QCOMPARE(ReadFile(Path("fail.txt")), QByteArray());
    QVERIFY(ReadFile(Path("reasons.csv")).contains("\nb@x.cn,b,"));
    QVERIFY(!QFile::exists(Path("journal.sqlite")));
  }

  // Without --allow-plain-login the password never crosses in the clear:
  // the run stops before any AUTH, saying why.
  void PasswordInTheClearIsRefusedUnlessAllowed() {
    AiosmtpdServer server(QStringLiteral("zs"), QStringLiteral("pw"), {QStringLiteral("--auth-required")});
    QVERIFY(server.Port() > 0);
    WriteSetup(server.Port());
    Write(QStringLiteral("list.txt"), "a@x.cn\r\n");
    QProcess process;
    process.setProgram(QStringLiteral(BULKMAIL_SEND));
    process.setArguments({QStringLiteral("--settings"), Path("Setup.ini"), QStringLiteral("--body"), Path("body.html"),
                          QStringLiteral("--journal"), Path("journal.sqlite"), QStringLiteral("--list"),
                          Path("list.txt"), QStringLiteral("--trace"), Path("trace.txt")});
    process.start();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 2);
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(error.contains(QStringLiteral("密码将以明文发送")), qPrintable(error));
    QCOMPARE(server.MessageCount(), 0);
    QVERIFY(!ReadFile(Path("trace.txt")).contains("AUTH"));
  }

  void CannotStart_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing settings file")
        << QStringList{QStringLiteral("--settings"), QStringLiteral("/nonexistent/Setup.ini")}
        << QStringLiteral("找不到设置文件：/nonexistent/Setup.ini");
    QTest::newRow("missing list") << QStringList{QStringLiteral("--list"), QStringLiteral("/nonexistent/list.csv")}
                                  << QStringLiteral("无法读取收件人列表");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << QStringLiteral("无法识别的参数");
  }
  void CannotStart() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    WriteSetup(1);
    Write(QStringLiteral("list.txt"), "a@x.cn\r\n");
    QStringList full{QStringLiteral("--list"), Path("list.txt")};
    full += arguments;
    QProcess process;
    StartWith(process, full);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 2);
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(error.contains(says), qPrintable(error));
    QVERIFY2(error.contains(QLatin1Char('(')), qPrintable(error));  // the English beside it
  }

 private:
  QString Path(const char* name) const { return work_->filePath(QString::fromUtf8(name)); }

  void Write(const QString& name, const QByteArray& bytes) {
    QFile file(work_->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // As the window writes it: code page texts, the password sealed.
  void WriteSetup(int port, const std::string& password = "pw") {
    const std::string path = QFile::encodeName(Path("Setup.ini")).toStdString();
    const QByteArray config = qgetenv("BULKMAIL_CONFIG_DIR");
    const std::pair<const char*, std::string> keys[] = {
        {"SMTP", "127.0.0.1"},
        {"USRNME", "zs"},
        {"USRPWD", platform::SecretProtector::Protect(password)},
        {"EMAIL", "zs@x.cn"},
        {"SENDER", platform::System::AnsiCodePage().FromUtf8("张三丰")},
        {"PORT", std::to_string(port)},
        {"HELONAME", "tester"}};
    for (const auto& [key, value] : keys) platform::IniFile::WriteString(path, "SETUP", key, value);
  }

  void StartWith(QProcess& process, const QStringList& arguments) {
    process.setProgram(QStringLiteral(BULKMAIL_SEND));
    // A Chinese desktop's locale: code page GBK, as the tests' own texts.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.UTF-8"));
    process.setProcessEnvironment(environment);
    // The test servers speak without TLS on loopback.
    QStringList full{QStringLiteral("--settings"), Path("Setup.ini"), QStringLiteral("--body"), Path("body.html"),
                     QStringLiteral("--journal"), Path("journal.sqlite"), QStringLiteral("--allow-plain-login")};
    full += arguments;
    process.setArguments(full);
    process.start();
    QVERIFY(process.waitForStarted(10000));
  }

  void Start(QProcess& process, std::initializer_list<QString> arguments) { StartWith(process, QStringList(arguments)); }

  int Run(std::initializer_list<QString> arguments) {
    QProcess process;
    StartWith(process, QStringList(arguments));
    if (!process.waitForFinished(60000)) return -1;
    const QByteArray err = process.readAllStandardError();
    if (!err.isEmpty()) qInfo("%s", err.constData());
    return process.exitCode();
  }

  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
  QTemporaryDir folder_;
  std::unique_ptr<QTemporaryDir> work_;
};

QTEST_GUILESS_MAIN(SendCommandTest)
#include "SendCommandTest.moc"
