/*
 * Checks how failures become a FailureCause, a FailureKind for the run and a Chinese detail
 * sentence, and how stored failures read back. DescribeFailure takes the thrown exception and,
 * when available, the client's step; ClassifyFailure judges the resulting reason given whether
 * login was under way; ReasonDetail renders it. CauseName, CauseFromName and StoredCause turn
 * causes into stored names and back, including the exception class names older journals and CSVs
 * kept. The CSV tests write with FailureCsv and read back through both Python's csv module and
 * ReadFailureCsv, and check the files' permissions.
 */
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "TestRegistry.h"
#include "campaign/AttachmentList.h"
#include "campaign/ReasonsCsv.h"
#include "campaign/RowOutcome.h"
#include "campaign/RunJournal.h"
#include "platform/FileReplacement.h"
#include "platform/TransportErrors.h"
#include "platform/qt/TextBoundary.h"
#include "smtp/Smtp.h"
#include "smtp/SmtpErrors.h"

namespace campaign::testing {

namespace {

// A client that has come as far as `step`, with the campaign's limits.
class ClientAt : public smtp::TSMTP {
 public:
  // The timeouts are in milliseconds; the details for a read or connect timeout quote them as 60
  // and 30 seconds, so changing them changes those expected sentences.
  explicit ClientAt(smtp::SmtpStep step) {
    SetStep(step);
    SetReadTimeout(60000);
    SetConnectTimeout(30000);
  }
};

// An empty enhanced string leaves the enhanced code unset, so the detail shows the basic code
// alone, as in "(451)".
smtp::ESMTPReplyError Reply(int code, const char* enhanced, const std::string& text) {
  smtp::TSMTPEnhancedCode parsed;
  if (*enhanced != '\0') parsed.SetReplyAsStr(enhanced);
  return smtp::ESMTPReplyError(text, code, parsed);
}

// Comparing names rather than enum values makes a failed check print the cause's name; the
// explicit size is passed because a string_view need not end in NUL.
QString Name(FailureCause cause) {
  const std::string_view name = CauseName(cause);
  return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// Text in the byte encoding FromQString produces; the CSV test has Python read those bytes as GBK.
std::string Gbk(const QString& text) { return platform::qt::FromQString(text); }

}  // namespace

class RowOutcomeTest : public QObject {
  Q_OBJECT

 private slots:
  // What the client raised, where in the dialogue, becomes a cause, a
  // judgement for the run and a Chinese sentence; the server's own words
  // only ever follow it.
  void DescribesWhatTheClientRaised() {
    using smtp::SmtpStep;
    // A step of none makes the loop call DescribeFailure without a client; loggingIn is passed
    // only to ClassifyFailure.
    struct Case {
      const char* name;
      std::function<void()> raise;
      std::optional<SmtpStep> step;  // none: no client at hand
      bool loggingIn;
      FailureCause cause;
      FailureKind kind;
      QString detail;
    };
    // The server's words decide between causes that share a code: 550 5.7.1 "Relaying denied" at
    // RCPT is RecipientRefused, but "Daily user sending quota exceeded" is RateOrQuota; 451 4.7.1
    // "Please retry" is Greylisted, but "slow down" is a rate limit. CR LF inside a reply becomes
    // one space and the trailing one is dropped; ESC, BEL and C1 controls are removed while the
    // printable rest stays, so "\x1b[2Jno such\x07 user" ends as "[2Jno such user".
    const std::vector<Case> cases = {
        {"wrong password", [] { throw Reply(535, "5.7.8", "Authentication failed\r\nsee help\r\n"); }, SmtpStep::Login,
         true, FailureCause::Login, FailureKind::Login, QStringLiteral("认证失败 (535 5.7.8)：Authentication failed see help")},
        {"unknown recipient", [] { throw Reply(550, "5.1.1", "no such user\r\n"); }, SmtpStep::Recipient, false,
         FailureCause::RecipientRefused, FailureKind::Permanent, QStringLiteral("收件人被拒绝 (550 5.1.1)：no such user")},
        {"relaying denied at RCPT is no quota", [] { throw Reply(550, "5.7.1", "Relaying denied\r\n"); },
         SmtpStep::Recipient, false, FailureCause::RecipientRefused, FailureKind::Permanent,
         QStringLiteral("收件人被拒绝 (550 5.7.1)：Relaying denied")},
        {"relay access denied in 554 5.7.1 is the row's, not the account's",
         [] { throw Reply(554, "5.7.1", "<to@example.org>: Relay access denied\r\n"); }, SmtpStep::Recipient, false,
         FailureCause::RecipientRefused, FailureKind::Permanent,
         QStringLiteral("收件人被拒绝 (554 5.7.1)：<to@example.org>: Relay access denied")},
        {"an address Postfix will not relay to is the row's",
         [] { throw Reply(554, "5.7.1", "<to@example.org>: Recipient address rejected: Access denied\r\n"); },
         SmtpStep::Recipient, false, FailureCause::RecipientRefused, FailureKind::Permanent,
         QStringLiteral("收件人被拒绝 (554 5.7.1)：<to@example.org>: Recipient address rejected: Access denied")},
        {"sender refused", [] { throw Reply(553, "5.1.8", "Sender address rejected\r\n"); }, SmtpStep::Sender, false,
         FailureCause::SenderRefused, FailureKind::Permanent, QStringLiteral("发件人被拒绝 (553 5.1.8)：Sender address rejected")},
        {"message refused after the dot", [] { throw Reply(554, "5.6.0", "Content rejected\r\n"); }, SmtpStep::Message,
         false, FailureCause::MessageRefused, FailureKind::Permanent, QStringLiteral("邮件被拒收 (554 5.6.0)：Content rejected")},
        {"too big after the dot", [] { throw Reply(552, "5.3.4", "Message too big\r\n"); }, SmtpStep::Message, false,
         FailureCause::Size, FailureKind::Permanent, QStringLiteral("邮件过大 (552 5.3.4)：Message too big")},
        {"greylisted by code", [] { throw Reply(451, "4.7.1", "Please retry\r\n"); }, SmtpStep::Recipient, false,
         FailureCause::Greylisted, FailureKind::Temporary,
         QStringLiteral("暂时拒绝（灰名单），稍后重试 (451 4.7.1)：Please retry")},
        {"greylisted by word", [] { throw Reply(450, "4.2.0", "Recipient address rejected: Greylisted\r\n"); },
         SmtpStep::Recipient, false, FailureCause::Greylisted, FailureKind::Temporary,
         QStringLiteral("暂时拒绝（灰名单），稍后重试 (450 4.2.0)：Recipient address rejected: Greylisted")},
        {"try again later", [] { throw Reply(451, "", "Try again later\r\n"); }, SmtpStep::Data, false,
         FailureCause::Greylisted, FailureKind::Temporary, QStringLiteral("暂时拒绝（灰名单），稍后重试 (451)：Try again later")},
        {"a rate limit in 4.7.1 is no greylisting",
         [] { throw Reply(451, "4.7.1", "Too many messages, slow down\r\n"); }, SmtpStep::Sender, false,
         FailureCause::RateOrQuota, FailureKind::Rate, QStringLiteral("发送过于频繁 (451 4.7.1)：Too many messages, slow down")},
        {"slow down", [] { throw Reply(421, "4.7.0", "Too many connections\r\n"); }, SmtpStep::Greeting, false,
         FailureCause::RateOrQuota, FailureKind::Rate, QStringLiteral("发送过于频繁 (421 4.7.0)：Too many connections")},
        {"daily quota", [] { throw Reply(550, "5.7.1", "Daily user sending quota exceeded\r\n"); }, SmtpStep::Sender,
         false, FailureCause::RateOrQuota, FailureKind::Quota,
         QStringLiteral("账号受限或超出发送配额 (550 5.7.1)：Daily user sending quota exceeded")},
        {"blocked at AUTH pauses, not stops", [] { throw Reply(554, "5.7.1", "Account blocked for spam\r\n"); },
         SmtpStep::Login, true, FailureCause::RateOrQuota, FailureKind::Quota,
         QStringLiteral("账号受限或超出发送配额 (554 5.7.1)：Account blocked for spam")},
        {"STARTTLS answered 454",
         [] { throw Reply(454, "4.7.0", "TLS not available due to local problem\r\n"); }, SmtpStep::StartTls, false,
         FailureCause::TlsUnavailable, FailureKind::Temporary,
         QStringLiteral("服务器暂时无法提供 TLS 加密 (454 4.7.0)：TLS not available due to local problem")},
        {"greeting refused", [] { throw Reply(554, "5.3.2", "No service\r\n"); }, SmtpStep::Greeting, false,
         FailureCause::ServerRefused, FailureKind::Permanent, QStringLiteral("服务器拒绝 (554 5.3.2)：No service")},
        {"server's GBK text, no client",
         [] { throw Reply(550, "", "\xd3\xca\xcf\xe4\xb2\xbb\xb4\xe6\xd4\xda\r\n"); }, std::nullopt, false,
         FailureCause::ServerRefused, FailureKind::Permanent, QStringLiteral("服务器拒绝 (550)：邮箱不存在")},
        {"ESC and BEL in the server's text",
         [] { throw Reply(550, "5.1.1", "\x1b[2Jno such\x07 user\x1b]0;x\x07\r\n"); }, SmtpStep::Recipient, false,
         FailureCause::RecipientRefused, FailureKind::Permanent, QStringLiteral("收件人被拒绝 (550 5.1.1)：[2Jno such user]0;x")},
        {"C1 control in UTF-8 text", [] { throw Reply(550, "5.1.1", "bad\xc2\x9b" "31m user\r\n"); }, SmtpStep::Recipient,
         false, FailureCause::RecipientRefused, FailureKind::Permanent, QStringLiteral("收件人被拒绝 (550 5.1.1)：bad31m user")},
        {"no answer before the message", [] { throw platform::EReadTimeout(); }, SmtpStep::Data, false,
         FailureCause::TimeoutBeforeData, FailureKind::Temporary, QStringLiteral("服务器无响应：服务器在 60 秒内没有回答")},
        {"server closed", [] { throw platform::EConnClosedGracefully(); }, SmtpStep::Sender, false,
         FailureCause::ServerClosed, FailureKind::Temporary, QStringLiteral("连接被服务器关闭")},
        {"refused connect", [] { throw platform::ESocketError(111, "Connection refused"); }, SmtpStep::Connect, false,
         FailureCause::Connect, FailureKind::Temporary, QStringLiteral("无法连接服务器：Connection refused")},
        {"connect timed out", [] { throw platform::EConnectTimeout(); }, SmtpStep::Connect, false, FailureCause::Connect,
         FailureKind::Temporary, QStringLiteral("无法连接服务器：在 30 秒内没有连上服务器")},
        {"reset mid-dialogue", [] { throw platform::ESocketError(104, "Connection reset by peer"); },
         SmtpStep::Recipient, false, FailureCause::ConnectionLost, FailureKind::Temporary,
         QStringLiteral("网络连接中断：Connection reset by peer")},
        {"self-signed certificate",
         [] { throw platform::ETlsError(platform::TlsFailure::kUnknownIssuer, "self-signed certificate"); },
         SmtpStep::StartTls, false, FailureCause::Certificate, FailureKind::Permanent,
         QStringLiteral("服务器证书不可信：证书的签发机构不受信任：self-signed certificate")},
        {"handshake", [] { throw platform::ETlsError(platform::TlsFailure::kHandshake, "wrong version number"); },
         SmtpStep::Connect, false, FailureCause::Tls, FailureKind::Permanent,
         QStringLiteral("TLS 加密失败：握手失败：wrong version number")},
        {"STARTTLS not offered", [] { throw smtp::ETlsNotOffered(); }, SmtpStep::Hello, false,
         FailureCause::TlsUnavailable, FailureKind::Permanent,
         QStringLiteral("服务器不支持 TLS 加密：服务器不支持 STARTTLS，无法建立加密连接")},
        {"no login offered", [] { throw smtp::ELoginNotOffered(); }, SmtpStep::Login, true, FailureCause::Login,
         FailureKind::Login, QStringLiteral("认证失败：服务器不支持登录（未提供 PLAIN 或 LOGIN 认证方式）")},
        {"size over the limit", [] { throw smtp::EMessageTooLarge(2048, 1024); }, SmtpStep::Sender, false,
         FailureCause::Size, FailureKind::Permanent,
         QStringLiteral("邮件过大：邮件大小 2048 字节，超过服务器允许的 1024 字节")},
        {"attachment gone", [] { throw EAttachmentUnreadable("\xb8\xbd\xbc\xfe x.pdf"); }, SmtpStep::Hello, false,
         FailureCause::LocalFile, FailureKind::Permanent, QStringLiteral("无法读取本地文件：附件 x.pdf")},
        {"NUL in an address", [] { throw smtp::ENulInCommand(); }, SmtpStep::Sender, false, FailureCause::BadAddress,
         FailureKind::Permanent, QStringLiteral("地址无效：地址或命令中含有空字符（NUL），已拒绝发送")},
    };
    // Each case throws and is caught as std::exception, which is the form DescribeFailure receives
    // during a run; a case that does not throw leaves a default reason and fails the cause check.
    for (const Case& c : cases) {
      FailureReason reason;
      try {
        c.raise();
      } catch (const std::exception& error) {
        // The ClientAt temporary supplies the step and timeouts that DescribeFailure reads from a
        // client.
        reason = c.step ? DescribeFailure(error, ClientAt(*c.step)) : DescribeFailure(error);
      }
      const QString name = QString::fromLatin1(c.name);
      QVERIFY2(reason.cause == c.cause, qPrintable(name + QStringLiteral(": ") + Name(reason.cause)));
      // The kind depends only on the reason and on whether login was under way, so the same 554
      // 5.7.1 pauses at login as Quota.
      QVERIFY2(ClassifyFailure(reason, c.loggingIn) == c.kind,
               qPrintable(name + QStringLiteral(": kind ") + QString::number(int(ClassifyFailure(reason, c.loggingIn)))));
      const QString detail = ReasonDetail(reason);
      QVERIFY2(detail == c.detail, qPrintable(name + QStringLiteral(": ") + detail));
    }
  }

  // The names are what journals and CSVs keep: each cause has its own,
  // lower-case ASCII, and reads back as itself.
  void EveryCauseHasAStableName() {
    std::set<std::string_view> seen;
    // Walks every value from 0 to Other, which relies on Other being the last cause and the values
    // being contiguous.
    for (int i = 0; i <= int(FailureCause::Other); ++i) {
      const auto cause = FailureCause(i);
      const std::string_view name = CauseName(cause);
      // A failed insert means two causes share a name and could not be told apart when read back.
      QVERIFY2(seen.insert(name).second, name.data());
      for (const char c : name) QVERIFY2((c >= 'a' && c <= 'z') || c == '-', name.data());
      QCOMPARE(CauseFromName(name), std::optional<FailureCause>(cause));
    }
    // An old exception class name is not a cause name, so such records must go through StoredCause
    // instead.
    QCOMPARE(CauseFromName("ESMTPReplyError"), std::optional<FailureCause>());
  }

  // A journal or a CSV written before causes were stored named the
  // exception's class; with the code, each still reads as what it was.
  void OldClassNamesReadAsTheirCause_data() {
    // stored is either a current cause name or an old exception class name; code, enhanced code
    // and text let StoredCause tell apart what one class name covered.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("enhanced");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("cause");
    QTest::addColumn<int>("kind");
    // The class name most old reply rows share; only the code and words separate them, e.g. 550
    // 5.1.1 is RecipientRefused while 550 5.1.8 is SenderRefused.
    const QByteArray reply("ESMTPReplyError");
    QTest::newRow("new name") << QByteArray("recipient-refused") << 550 << QByteArray("5.1.1") << QByteArray("x")
                              << int(FailureCause::RecipientRefused) << int(FailureKind::Permanent);
    QTest::newRow("new name, unknown") << QByteArray("unknown-after-data") << 0 << QByteArray() << QByteArray()
                                       << int(FailureCause::UnknownAfterData) << int(FailureKind::Temporary);
    QTest::newRow("535") << reply << 535 << QByteArray("5.7.8") << QByteArray("Authentication failed")
                         << int(FailureCause::Login) << int(FailureKind::Login);
    QTest::newRow("550 5.1.1") << reply << 550 << QByteArray("5.1.1") << QByteArray("no such user")
                               << int(FailureCause::RecipientRefused) << int(FailureKind::Permanent);
    QTest::newRow("550 5.1.8") << reply << 550 << QByteArray("5.1.8") << QByteArray("bad sender domain")
                               << int(FailureCause::SenderRefused) << int(FailureKind::Permanent);
    QTest::newRow("550 quota") << reply << 550 << QByteArray("5.7.1") << QByteArray("Daily sending quota exceeded")
                               << int(FailureCause::RateOrQuota) << int(FailureKind::Quota);
    QTest::newRow("451 4.7.1") << reply << 451 << QByteArray("4.7.1") << QByteArray("Greylisted")
                               << int(FailureCause::Greylisted) << int(FailureKind::Temporary);
    // A bare 421 with no enhanced code is read as a rate limit.
    QTest::newRow("421") << QByteArray("EReplyRFCError") << 421 << QByteArray() << QByteArray("closing")
                         << int(FailureCause::RateOrQuota) << int(FailureKind::Rate);
    QTest::newRow("552 5.3.4") << reply << 552 << QByteArray("5.3.4") << QByteArray("too big") << int(FailureCause::Size)
                               << int(FailureKind::Permanent);
    QTest::newRow("timeout") << QByteArray("EReadTimeout") << 0 << QByteArray() << QByteArray("Read Timeout")
                             << int(FailureCause::TimeoutBeforeData) << int(FailureKind::Temporary);
    QTest::newRow("closed") << QByteArray("EConnClosedGracefully") << 0 << QByteArray() << QByteArray()
                            << int(FailureCause::ServerClosed) << int(FailureKind::Temporary);
    QTest::newRow("socket") << QByteArray("ESocketError") << 0 << QByteArray() << QByteArray("Connection refused")
                            << int(FailureCause::Connect) << int(FailureKind::Temporary);
    // Both ETlsError rows share the class name; their GBK text alone separates a certificate
    // failure from a handshake failure.
    QTest::newRow("certificate") << QByteArray("ETlsError") << 0 << QByteArray()
                                 << QByteArray(Gbk(QStringLiteral("TLS 连接失败：服务器证书已过期")).c_str())
                                 << int(FailureCause::Certificate) << int(FailureKind::Permanent);
    QTest::newRow("handshake") << QByteArray("ETlsError") << 0 << QByteArray()
                               << QByteArray(Gbk(QStringLiteral("TLS 连接失败：握手失败")).c_str())
                               << int(FailureCause::Tls) << int(FailureKind::Permanent);
    QTest::newRow("size") << QByteArray("EMessageTooLarge") << 0 << QByteArray() << QByteArray()
                          << int(FailureCause::Size) << int(FailureKind::Permanent);
    QTest::newRow("attachment") << QByteArray("EAttachmentUnreadable") << 0 << QByteArray() << QByteArray()
                                << int(FailureCause::LocalFile) << int(FailureKind::Permanent);
    // Nothing stored reads as None, and an unknown class as Other; both are judged Permanent.
    QTest::newRow("nothing stored") << QByteArray() << 0 << QByteArray() << QByteArray() << int(FailureCause::None)
                                    << int(FailureKind::Permanent);
    QTest::newRow("a class nobody knows") << QByteArray("EEmailParseError") << 0 << QByteArray() << QByteArray()
                                          << int(FailureCause::Other) << int(FailureKind::Permanent);
  }

  void OldClassNamesReadAsTheirCause() {
    QFETCH(QByteArray, stored);
    QFETCH(int, code);
    QFETCH(QByteArray, enhanced);
    QFETCH(QByteArray, text);
    QFETCH(int, cause);
    QFETCH(int, kind);
    const FailureCause read = StoredCause(stored.toStdString(), code, enhanced.toStdString(), text.toStdString());
    QCOMPARE(Name(read), Name(FailureCause(cause)));
    // Rebuilds the reason a reader would hold, so classification sees the same code and text as it
    // would during a run.
    const FailureReason reason{read, code, enhanced.toStdString(), text.toStdString()};
    QCOMPARE(int(ClassifyFailure(reason, false)), kind);
  }

  // An unfinished journal written before causes were stored: its failures
  // come back with their causes.
  void OldJournalReadsBackItsCauses() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal.sqlite"));
    {
      // The journal lives in its own scope so it is closed before the raw SQLite connection opens
      // the same file.
      RunJournal journal(path);
      journal.Begin({{0, "a", "a@x.test"}, {1, "b", "b@x.test"}, {2, "c", "c@x.test"}}, MessageTemplate{});
      // Only row 0 is finished, with a cause; row 1 is rewritten below in the old form and row 2
      // stays untouched.
      journal.RowFinished({0, "a", "a@x.test"}, RowOutcome{RowResult::Failed, {FailureCause::Greylisted, 451, "4.7.1", "later"}});
    }
    {
      // What an older program stored.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-writer"));
      db.setDatabaseName(path);
      QVERIFY(db.open());
      QSqlQuery update(db);
      // Fills the old columns directly, with a class name instead of a cause name, as an older
      // program would.
      QVERIFY(update.exec(QStringLiteral("UPDATE rows SET state = 3, error_class = 'ESMTPReplyError', code = 535, "
                                         "enhanced_code = '5.7.8', text = 'Authentication failed' WHERE list_index = 1")));
      db.close();
    }
    // removeDatabase comes after the inner scope has destroyed its QSqlDatabase handle, because Qt
    // warns when a connection is removed while still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("old-writer"));
    RunJournal journal(path);
    // All three rows come back as unfinished: the failed ones and the one never sent.
    const std::vector<JournalRow> rows = journal.Unfinished();
    QCOMPARE(rows.size(), std::size_t(3));
    QCOMPARE(Name(rows[0].reason.cause), Name(FailureCause::Greylisted));
    QCOMPARE(Name(rows[1].reason.cause), Name(FailureCause::Login));
    QCOMPARE(rows[1].reason.code, 535);
    // A row never attempted has no cause.
    QCOMPARE(Name(rows[2].reason.cause), Name(FailureCause::None));

    // The journal and its WAL are the user's alone.
    for (const QString& file : {path, path + QStringLiteral("-wal")}) {
      struct stat info {};
      QVERIFY2(::stat(QFile::encodeName(file).constData(), &info) == 0, qPrintable(file));
      // Masking the permission bits, both the database and its write-ahead log must be read-write
      // for the owner only.
      QCOMPARE(info.st_mode & 0777, 0600u);
    }
  }

  // Cells a spreadsheet would run as a formula reach it as text, and no
  // control character reaches it at all; Python's csv module and our own
  // reader read the rows back as they were.
  void ReasonsCsvCannotRunFormulas() {
    const auto reply = [](const char* text) { return FailureReason{FailureCause::RecipientRefused, 550, "5.1.1", text}; };
    // Names and addresses start with =, -, @, tab or CR, reply texts hold a formula, a link call
    // and control characters, one address contains a comma and one name and text are GBK. A record
    // lists name, then address; the CSV puts the address in column 0 and the name in column 1.
    const std::vector<FailureRecord> written = {
        {"=1+2", "=cmd|'/Ccalc'!A0@x.test", "2026-12-16 02:00:00", reply("+SUM(1)")},
        {"-2+3", "@x.test", "2026-12-16 02:00:01", reply("=HYPERLINK(\"http://evil.test\",\"click\")")},
        {"\tTab", "\rcr@x.test", "2026-12-16 02:00:02", reply("\x1b[31mred\x07 bell")},
        {Gbk(QStringLiteral("张三")), "a,b@x.test", "2026-12-16 02:00:03",
         FailureReason{FailureCause::TimeoutBeforeData, 0, "", Gbk(QStringLiteral("服务器在 60 秒内没有回答"))}},
    };
    const std::string csv = FailureCsv(written);
    QTemporaryDir folder;
    const std::string path = QFile::encodeName(folder.filePath(QStringLiteral("reasons.csv"))).toStdString();
    // The file is written as the program writes it, so the mode check at the end covers this path.
    platform::WriteFileReplacing(path, csv);

    QProcess python;
    // newline='' lets the csv module handle the CR inside quoted cells; the JSON on standard
    // output carries the rows back. python3 must be on PATH.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], encoding='gbk', newline='') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))\n"),
                  QString::fromStdString(path)});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // One header row and four records, each with seven columns.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0].toArray().size(), 7);
    for (int r = 1; r < rows.size(); ++r) {
      const QJsonArray row = rows[r].toArray();
      QCOMPARE(row.size(), 7);
      for (const QJsonValue& value : row) {
        const QString cell = value.toString();
        // No cell may begin with a character a spreadsheet reads as a formula or control, and no
        // cell may contain a control character or DEL.
        QVERIFY2(cell.isEmpty() || !QStringLiteral("=+-@\t\r").contains(cell.front()), qPrintable(cell));
        for (const QChar c : cell) QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f, qPrintable(cell));
      }
    }
    // A risky first character gets a leading apostrophe: "=cmd|..." becomes "'=cmd|...".
    QCOMPARE(rows[1].toArray()[0].toString(), QStringLiteral("'=cmd|'/Ccalc'!A0@x.test"));
    QCOMPARE(rows[1].toArray()[1].toString(), QStringLiteral("'=1+2"));
    // Inside the detail the server text follows the label, so "+SUM(1)" needs no apostrophe there.
    QCOMPARE(rows[1].toArray()[5].toString(), QStringLiteral("收件人被拒绝 (550 5.1.1)：+SUM(1)"));
    QCOMPARE(rows[1].toArray()[6].toString(), QStringLiteral("recipient-refused"));
    QCOMPARE(rows[2].toArray()[1].toString(), QStringLiteral("'-2+3"));
    QCOMPARE(rows[2].toArray()[0].toString(), QStringLiteral("'@x.test"));
    // The tab is replaced by a blank after the apostrophe: "\tTab" becomes "' Tab".
    QCOMPARE(rows[3].toArray()[1].toString(), QStringLiteral("' Tab"));
    QCOMPARE(rows[3].toArray()[5].toString(), QStringLiteral("收件人被拒绝 (550 5.1.1)：[31mred bell"));
    // CSV quoting keeps the comma inside one cell.
    QCOMPARE(rows[4].toArray()[0].toString(), QStringLiteral("a,b@x.test"));
    QCOMPARE(rows[4].toArray()[5].toString(), QStringLiteral("服务器无响应：服务器在 60 秒内没有回答"));

    // A text alone would be a formula only as a cell of its own: inside the
    // detail it follows the label. Read back, every record is as written,
    // but for the controls and the quote's blank.
    std::vector<FailureRecord> expected = written;
    // ReadFailureCsv drops the apostrophe but not the blank that replaced the control, and ESC and
    // BEL are gone from the text.
    expected[2].name = " Tab";
    expected[2].address = " cr@x.test";
    expected[2].reason.text = "[31mred bell";
    QCOMPARE(ReadFailureCsv(platform::ReadWholeFile(path)), expected);

    struct stat info {};
    QVERIFY(::stat(path.c_str(), &info) == 0);
    // The reasons file is likewise read-write for its owner only.
    QCOMPARE(info.st_mode & 0777, 0600u);
  }

  // A reasons CSV of an older program: six columns, the class in the text
  // column when the server had said nothing.
  void OldReasonsCsvReadsBack() {
    // Older files had six columns, a GBK header and no cause column; a failure without a reply
    // left the code cells empty and put the class name in the text column.
    const std::string old = Gbk(QStringLiteral("地址,姓名,时间,代码,增强代码,内容\r\n")) +
                            "a@x.test,a,2026-01-01 00:00:00,535,5.7.8,Authentication failed\r\n"
                            "b@x.test,b,2026-01-01 00:00:01,,,EReadTimeout\r\n"
                            "c@x.test,c,2026-01-01 00:00:02,550,5.1.1,no such user\r\n";
    const std::vector<FailureRecord> read = ReadFailureCsv(old);
    QCOMPARE(read.size(), std::size_t(3));
    QCOMPARE(read[0].reason, (FailureReason{FailureCause::Login, 535, "5.7.8", "Authentication failed"}));
    // The class name in the text column becomes the cause and the text is left empty, rather than
    // kept as the server's words.
    QCOMPARE(read[1].reason, (FailureReason{FailureCause::TimeoutBeforeData, 0, "", ""}));
    // With no cause stored, the code and enhanced code decide it, as in StoredCause.
    QCOMPARE(read[2].reason, (FailureReason{FailureCause::RecipientRefused, 550, "5.1.1", "no such user"}));
    QCOMPARE(read[2].address, std::string("c@x.test"));
  }
};

namespace {
const RegisterTest<RowOutcomeTest> registered;
}

}  // namespace campaign::testing

#include "RowOutcomeTest.moc"
