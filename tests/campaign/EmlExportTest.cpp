#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <string>

#include "AiosmtpdServer.h"
#include "RunRecorder.h"
#include "TestRegistry.h"
#include "campaign/CampaignRun.h"
#include "campaign/EmlExport.h"
#include "platform/LocalClock.h"
#include "platform/System.h"
#include "smtp/Smtp.h"

namespace campaign::testing {

namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fresh Message-ID is made for every message, also for the same row, so
// it is the one line two copies of a row may not share.
QByteArray WithoutMessageId(QByteArray bytes) {
  static const QRegularExpression line(QStringLiteral("(?im)^Message-ID:[^\\r\\n]*\\r\\n"));
  return QString::fromLatin1(bytes).remove(line).toLatin1();
}

}  // namespace

class EmlExportTest : public QObject {
  Q_OBJECT

 private slots:
  void UndoDotStuffing_data() {
    QTest::addColumn<QByteArray>("stuffed");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("no dots") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("first line") << QByteArray("..x\r\n") << QByteArray(".x\r\n");
    QTest::newRow("after CR LF") << QByteArray("a\r\n..\r\n...b\r\n") << QByteArray("a\r\n.\r\n..b\r\n");
    QTest::newRow("dot inside a line stays") << QByteArray("a.b\r\n") << QByteArray("a.b\r\n");
    // Only CR LF ends a line on the wire: a bare LF inside a line does not.
    QTest::newRow("bare LF") << QByteArray("a\n.b\r\n") << QByteArray("a\n.b\r\n");
    QTest::newRow("empty") << QByteArray() << QByteArray();
  }
  void UndoDotStuffing() {
    QFETCH(QByteArray, stuffed);
    QFETCH(QByteArray, plain);
    QCOMPARE(QByteArray::fromStdString(campaign::UndoDotStuffing(stuffed.toStdString())), plain);
  }

  // The address comes from a list file or a database: whatever it holds,
  // the name stays one file inside the chosen folder.
  void FileNameStaysInTheFolder_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain") << 0 << QByteArray("a.b@x.cn") << QByteArray("00001-a.b@x.cn.eml");
    QTest::newRow("slash") << 41 << QByteArray("../../etc/passwd") << QByteArray("00042-.__.__etc_passwd.eml");
    QTest::newRow("backslash and colon") << 2 << QByteArray("c:\\x@y") << QByteArray("00003-c__x@y.eml");
    QTest::newRow("dot dot in the middle") << 0 << QByteArray("a..b@x") << QByteArray("00001-a._b@x.eml");
    QTest::newRow("control bytes") << 0 << QByteArray("a\r\n\t\0b", 6) << QByteArray("00001-a____b.eml");
    QTest::newRow("dot before the extension") << 0 << QByteArray("a@x.") << QByteArray("00001-a@x_.eml");
    QTest::newRow("empty") << 9 << QByteArray() << QByteArray("00010-.eml");
  }
  void FileNameStaysInTheFolder() {
    QFETCH(int, row);
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, name);
    const std::string made = EmlFileName(row, std::string_view(address.constData(), address.size()));
    QCOMPARE(QByteArray::fromStdString(made), name);
    QVERIFY(made.find('/') == std::string::npos);
    QVERIFY(made.find("..") == std::string::npos);
  }

  void LongAddressGivesAName() {
    const std::string name = EmlFileName(0, std::string(5000, 'a') + "@x.cn");
    QVERIFY(name.size() < 255);
  }

  // What the export writes is what a real server stores for the same rows:
  // the same bytes, and the same message to Python's email package.
  void ExportEqualsWhatTheServerReceived() {
    platform::FixedClock clock({2026, 12, 15, 2, 10, 30, 0}, 480);
    platform::ScopedSystem chinese(platform::ScopedSystem::SimplifiedChinese(), &clock);
    AiosmtpdServer server(QStringLiteral("u"), QStringLiteral("p"), {});
    QVERIFY(server.Port() > 0);

    const std::vector<RunRow> rows = {{0, "甲", "a@x.cn"}, {3, "乙", "b@x.cn"}};
    MessageTemplate message;
    message.subject = "测试标题";
    // A line that begins with "." is stuffed on the wire.
    message.body = "你好 <%mail%>\r\n.一个点\r\n..两个点";
    message.contentType = "text/plain";
    message.charSet = "gb2312";
    message.fromName = "发件人";
    message.fromAddress = "me@x.cn";
    SendSettings settings;
    settings.host = "127.0.0.1";
    settings.port = server.Port();
    settings.fromAddress = message.fromAddress;
    settings.greetingName = "tester";
    CampaignRun run(rows, settings, message, nullptr);
    RunRecorder recorder(run);
    run.Start();
    run.Wait();
    QCOMPARE(server.MessageCount(), 2);

    QTemporaryDir folder;
    const EmlExportResult exported = ExportEml(rows, message, QFile::encodeName(folder.path()).toStdString());
    QVERIFY(exported.failed.empty());
    QCOMPARE(exported.written.size(), std::size_t(2));
    for (int n = 1; n <= 2; ++n) {
      const QString eml = QString::fromStdString(exported.written[n - 1]);
      QCOMPARE(WithoutMessageId(ReadFile(eml)), WithoutMessageId(ReadFile(server.MessagePath(n))));
      const QJsonObject parsed = ReadWithPythonEmail(eml);
      QCOMPARE(parsed, ReadWithPythonEmail(server.MessagePath(n)));
      QCOMPARE(parsed.value(QStringLiteral("defects")).toInt(), 0);
      QVERIFY(parsed.value(QStringLiteral("body")).toString().contains(QStringLiteral("\n.一个点\n..两个点")));
    }
    QVERIFY(exported.written[1].ends_with("/00004-b@x.cn.eml"));
  }

  // A row whose message cannot be made is named, and the others are
  // written all the same.
  void RowThatCannotBeComposedIsReported() {
    QTemporaryDir folder;
    MessageTemplate message;
    message.body = "x";
    message.fromAddress = "me@x.cn";
    const std::vector<RunRow> rows = {{0, "", "a@x.cn\r\nRSET"}, {1, "", "b@x.cn"}};
    const EmlExportResult exported = ExportEml(rows, message, QFile::encodeName(folder.path()).toStdString());
    QCOMPARE(exported.written.size(), std::size_t(1));
    QCOMPARE(exported.failed.size(), std::size_t(1));
    QCOMPARE(exported.failed[0].first.index, 0);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 1);
  }

  // The messages name their recipients: a folder the export makes and the
  // files in it are the user's alone.
  void ExportIsTheUsersAlone() {
    QTemporaryDir folder;
    const QString made = folder.filePath(QStringLiteral("run/eml"));
    MessageTemplate message;
    message.body = "x";
    message.fromAddress = "me@x.cn";
    const EmlExportResult exported = ExportEml({{0, "", "a@x.cn"}}, message, QFile::encodeName(made).toStdString());
    QCOMPARE(exported.written.size(), std::size_t(1));
    const auto mode = [](const std::string& path) {
      struct stat info {};
      return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0u;
    };
    QCOMPARE(mode(QFile::encodeName(folder.filePath(QStringLiteral("run"))).toStdString()), 0700u);
    QCOMPARE(mode(QFile::encodeName(made).toStdString()), 0700u);
    QCOMPARE(mode(exported.written[0]), 0600u);
  }
};

namespace {
const RegisterTest<EmlExportTest> registered;
}

}  // namespace campaign::testing

#include "EmlExportTest.moc"
