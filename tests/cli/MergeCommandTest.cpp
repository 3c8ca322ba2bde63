// bulkmail-send merging the list into each row's message: a saved
// template, fields refused or left blank before the run, and the same
// bytes as the engine gives the window for the same row.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "AiosmtpdServer.h"
#include "campaign/CampaignRun.h"
#include "campaign/EmlExport.h"
#include "campaign/TemplateFile.h"
#include "platform/IniFile.h"
#include "platform/SecretProtector.h"
#include "platform/System.h"

using campaign::testing::AiosmtpdServer;
using campaign::testing::ReadWithPythonEmail;

namespace {

// Returns empty bytes when the file cannot be opened, so a missing output file shows up as a
// failed comparison later rather than an error here.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Converts UTF-8 text to whatever code page platform::System reports while chinese_ is alive, so
// lists and Setup.ini hold the bytes the window would write.
QByteArray Gbk(const char* utf8) { return QByteArray::fromStdString(platform::System::AnsiCodePage().FromUtf8(utf8)); }

// The message with what is new in every message taken out: its Message-ID,
// its Date, its boundaries.
QString Stable(const QByteArray& wire) {
  QString text = QString::fromUtf8(wire);
  // Drops each whole Message-ID and Date header line, including its line break, case-insensitively
  // and on any line, since both differ between two compositions of the same row.
  text.remove(QRegularExpression(QStringLiteral("(?im)^(Message-ID|Date):[^\\r\\n]*\\r?\\n")));
  // A part's boundary may begin with its parent's: the longer go first.
  QStringList boundaries;
  const QRegularExpression boundary(QStringLiteral("boundary=\"([^\"]+)\""));
  // Collects the value of every boundary parameter in the message, one per multipart part.
  for (auto found = boundary.globalMatch(text); found.hasNext();) boundaries << found.next().captured(1);
  // Longest first: with boundaries "ab" and "ab_1", replacing "ab" first would leave
  // "BOUNDARY0._1", and "ab_1" would then never match; this order gives "BOUNDARY0." and
  // "BOUNDARY1." instead.
  std::sort(boundaries.begin(), boundaries.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (int n = 0; n < boundaries.size(); ++n) text.replace(boundaries[n], QStringLiteral("BOUNDARY%1.").arg(n));
  return text;
}

}  // namespace

class MergeCommandTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test slot: a new temporary folder, and BULKMAIL_CONFIG_DIR pointing inside
  // it, which the child process inherits through systemEnvironment in StartWith.
  void init() {
    work_ = std::make_unique<QTemporaryDir>();
    qputenv("BULKMAIL_CONFIG_DIR", QFile::encodeName(work_->filePath(QStringLiteral("config"))));
    QDir().mkpath(work_->filePath(QStringLiteral("config")));
  }

  // A saved template and the list's names merged into each row's message:
  // the same bytes as the engine makes for the window, Message-ID, Date
  // and boundaries apart.
  void TemplateRowsAreMergedAsTheWindowMergesThem() {
    AiosmtpdServer server(QStringLiteral("zs"), QStringLiteral("pw"), {});
    WriteSetup(server.Port());
    campaign::MessageTemplate saved;
    saved.subject = "<%姓名|朋友%> 的通知";
    saved.contentType = "text/html";
    saved.charSet = "utf-8";
    // This body is never used: StartWith always passes --body body.html, which the program uses in
    // its place.
    saved.body = "unused: --body counts over it";
    campaign::SaveTemplate(Path("letter.json"), saved);
    Write(QStringLiteral("body.html"), "<p><%如果 姓名%>亲爱的 <%姓名%><%否则%>您好<%结束%>，<%mail%></p>\r\n");
    // The second row's name is blank, so it takes the 否则 branch and the subject falls back to 朋友.
    Write(QStringLiteral("list.csv"), Gbk("姓名,邮箱\r\n<b>张三</b>,a@x.cn\r\n,b@x.cn\r\n"));
    const int status = Run({QStringLiteral("--list"), Path("list.csv"), QStringLiteral("--template"), Path("letter.json"),
                            QStringLiteral("--dry-run"), QStringLiteral("--output-dir"), Path("out")});
    QCOMPARE(status, 0);
    const QStringList files = QDir(Path("out")).entryList(QDir::Files, QDir::Name);
    // One .eml per row, sorted by name, so files[0] belongs to the first row.
    QCOMPARE(files.size(), 2);

    // Builds the same rows in this process: the saved template, the body read from the file as
    // --body gives it, and the sender as WriteSetup stores it.
    campaign::MessageTemplate engine;
    campaign::LoadTemplate(Path("letter.json"), engine);
    engine.body = campaign::BodyTextFromFile(ReadFile(Path("body.html")).toStdString());
    engine.fromName = "张三丰";
    engine.fromAddress = "zs@x.cn";
    // The name stays in the list's GBK bytes, as the program read it from list.csv.
    const campaign::RunRow rows[] = {campaign::RunRow{0, Gbk("<b>张三</b>").toStdString(), "a@x.cn"},
                                     campaign::RunRow{1, "", "b@x.cn"}};
    for (int i = 0; i < 2; ++i) {
      const QByteArray sent = ReadFile(QDir(Path("out")).filePath(files[i]));
      const std::unique_ptr<mail::TMessage> composed = campaign::ComposeRowMessage(engine, rows[i]);
      const QString expected = Stable(QByteArray::fromStdString(campaign::WireBytes(*composed)));
      QVERIFY2(Stable(sent) == expected, qPrintable(Stable(sent)));
    }
    const QJsonObject first = ReadWithPythonEmail(QDir(Path("out")).filePath(files[0]));
    QCOMPARE(first.value(QStringLiteral("subject")).toString(), QStringLiteral("<b>张三</b> 的通知"));
    QCOMPARE(first.value(QStringLiteral("to")).toArray().at(0).toArray().at(0).toString(), QStringLiteral("<b>张三</b>"));
    // The name is HTML-escaped in the body but left as written in the subject and the To display
    // name.
    QVERIFY(first.value(QStringLiteral("body")).toString().contains(QStringLiteral("亲爱的 &lt;b&gt;张三&lt;/b&gt;，a@x.cn")));
    const QJsonObject second = ReadWithPythonEmail(QDir(Path("out")).filePath(files[1]));
    QCOMPARE(second.value(QStringLiteral("subject")).toString(), QStringLiteral("朋友 的通知"));
    QVERIFY(second.value(QStringLiteral("body")).toString().contains(QStringLiteral("您好，b@x.cn")));
  }

  // Nothing starts while a text cannot be merged or a row would leave a
  // field blank, unless the user says to send anyway.
  void UnmergeableMessagesStopBeforeTheRun_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("allowEmpty");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("unknown field") << QByteArray("<p><%公司%></p>") << true << 2
                                   << QStringLiteral("邮件正文中的字段 <%公司%> 在地址列表中没有对应的列");
    QTest::newRow("condition not closed") << QByteArray("<%if name%>x") << true << 2
                                          << QStringLiteral("邮件正文中的条件 <%if name%> 缺少对应的 <%结束%>");
    QTest::newRow("blank name") << QByteArray("<p><%姓名%></p>") << false << 2 << QStringLiteral("第 2 行：<%姓名%> 为空");
    // With --allow-empty-fields the blank field is still reported, but the status is 0 and both
    // rows are sent.
    QTest::newRow("blank name sent anyway") << QByteArray("<p><%姓名%></p>") << true << 0
                                            << QStringLiteral("第 2 行：<%姓名%> 为空");
  }
  void UnmergeableMessagesStopBeforeTheRun() {
    QFETCH(QByteArray, body);
    QFETCH(bool, allowEmpty);
    QFETCH(int, status);
    QFETCH(QString, said);
    AiosmtpdServer server(QStringLiteral("zs"), QStringLiteral("pw"), {});
    WriteSetup(server.Port());
    Write(QStringLiteral("body.html"), body);
    Write(QStringLiteral("list.csv"), Gbk("姓名,邮箱\r\n张三,a@x.cn\r\n,b@x.cn\r\n"));
    QStringList arguments{QStringLiteral("--list"), Path("list.csv"), QStringLiteral("--subject"), QStringLiteral("s")};
    if (allowEmpty) arguments << QStringLiteral("--allow-empty-fields");
    QProcess process;
    StartWith(process, arguments);
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), status);
    QVERIFY2(err.contains(said), qPrintable(err));
    // The server holds both messages only when the run went ahead; any refusal must come before
    // the first message.
    QCOMPARE(server.MessageCount(), status == 0 ? 2 : 0);
  }

 private:
  QString Path(const char* name) const { return work_->filePath(QString::fromUtf8(name)); }

  void Write(const QString& name, const QByteArray& bytes) {
    QFile file(work_->filePath(name));
    // A failed QVERIFY here returns from this helper only; the test slot goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // As the window writes it: code page texts, the password sealed.
  void WriteSetup(int port) {
    // encodeName gives the path's bytes in the file system's encoding, which IniFile takes as a
    // std::string.
    const std::string path = QFile::encodeName(Path("Setup.ini")).toStdString();
    const std::pair<const char*, std::string> keys[] = {
        {"SMTP", "127.0.0.1"},
        {"USRNME", "zs"},
        {"USRPWD", platform::SecretProtector::Protect("pw")},
        {"EMAIL", "zs@x.cn"},
        {"SENDER", platform::System::AnsiCodePage().FromUtf8("张三丰")},
        {"PORT", std::to_string(port)},
        {"HELONAME", "tester"}};
    for (const auto& [key, value] : keys) platform::IniFile::WriteString(path, "SETUP", key, value);
  }

  void StartWith(QProcess& process, const QStringList& arguments) {
    process.setProgram(QStringLiteral(BULKMAIL_SEND));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Expected messages are Chinese, and stderr is decoded as UTF-8 by the tests.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.UTF-8"));
    process.setProcessEnvironment(environment);
    // These options come before each test's own: no TLS on the loopback test server, so a plain
    // login must be allowed.
    process.setArguments(QStringList{QStringLiteral("--settings"), Path("Setup.ini"), QStringLiteral("--body"),
                                     Path("body.html"), QStringLiteral("--journal"), Path("journal.sqlite"),
                                     QStringLiteral("--allow-plain-login")} +
                         arguments);
    process.start();
    QVERIFY(process.waitForStarted(10000));
  }

  int Run(const QStringList& arguments) {
    QProcess process;
    StartWith(process, arguments);
    // A run that does not finish within sixty seconds reads as status -1, which no test expects.
    if (!process.waitForFinished(60000)) return -1;
    const QByteArray err = process.readAllStandardError();
    // Stderr is passed to the test log, so a wrong status also shows the program's reason.
    if (!err.isEmpty()) qInfo("%s", err.constData());
    return process.exitCode();
  }

  // Constructed with the test object, so the code page holds for every slot, including data
  // functions.
  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
  std::unique_ptr<QTemporaryDir> work_;
};

QTEST_MAIN(MergeCommandTest)
#include "MergeCommandTest.moc"
