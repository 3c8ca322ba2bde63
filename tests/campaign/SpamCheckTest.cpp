// What a receiving server's spam filter makes of the campaign's messages:
// Debian's SpamAssassin, local rules only, on each message exactly as the
// campaign composes and writes it. None of the rules that punish a
// message's form alone may fire.
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <string>

#include "MimeMessageReader.h"
#include "SpamAssassinRules.h"
#include "TestRegistry.h"
#include "campaign/MessageComposer.h"
#include "mail/MessageWriter.h"

namespace campaign::testing {

namespace {

// Every name here must be absent from the verdict for each data row, so adding a name checks it
// against all three messages.
const char* const kFormRules[] = {"MISSING_MID",       "MIME_HEADER_CTYPE_ONLY",  "MIME_HTML_ONLY",
                                  "CTE_8BIT_MISMATCH", "PP_MIME_FAKE_ASCII_TEXT", "MISSING_MIME_HB_SEP",
                                  "LIST_PARTIAL_SHORT_MSG"};

// Composes the row for one fixed recipient, writes it into a string sink and passes the text
// through UnstuffWire before the test stores it.
std::string Composed(const MessageTemplate& message) {
  const std::unique_ptr<mail::TMessage> row = ComposeRowMessage(message, "li@example.org", "li");
  mail::StringSink sink;
  mail::WriteMessage(sink, *row, false);
  return support::UnstuffWire(sink.Take());
}

}  // namespace

class SpamCheckTest : public QObject {
  Q_OBJECT

 private slots:
  // The rows cover an HTML body, a plain body and a plain body that is ASCII except for one
  // closing word.
  void FormRulesDoNotFire_data() {
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("body");
    QTest::newRow("HTML") << QStringLiteral("text/html")
                          << QStringLiteral("<html><body><p>尊敬的客户 <%mail%>，您好！</p>\n"
                                            "<p>本季度新品上市，欢迎选购。</p></body></html>");
    QTest::newRow("plain") << QStringLiteral("text/plain")
                           << QStringLiteral("尊敬的客户 <%mail%>，您好！\n本季度新品上市，欢迎选购。");
    QTest::newRow("mostly ASCII plain")
        << QStringLiteral("text/plain") << QStringLiteral("Dear customer, our new price list is out. 谢谢");
  }

  // Every row shares a Chinese subject and sender name and the gb2312 charset; only the content
  // type and body vary.
  void FormRulesDoNotFire() {
    QFETCH(QString, contentType);
    QFETCH(QString, body);
    MessageTemplate message;
    message.subject = "新品上市";
    message.fromName = "张伟";
    message.fromAddress = "zhang@example.com";
    message.contentType = Utf8Of(contentType);
    message.charSet = "gb2312";
    message.body = Utf8Of(body);
    // The directory and the file are removed when the test returns, after scoring has read the
    // file.
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("message.eml")).toStdString();
    // The temporary stream is flushed and closed at the end of this statement, before scoring
    // opens the file. Binary mode keeps the line endings as written.
    std::ofstream(file, std::ios::binary) << Composed(message);
    const support::SpamVerdict verdict = support::ScoreWithSpamAssassin(file);
    // Without this check, a scorer that never ran would fire no rules and the test would pass.
    QVERIFY2(verdict.ran, "SpamAssassin did not score the message");
    for (const char* rule : kFormRules) {
      // The failure names the rule and adds the full listing of what fired.
      QVERIFY2(!verdict.Fired(rule), (std::string(rule) + " in " + verdict.Listing()).c_str());
    }
  }
};

namespace {
// Registration happens at static initialisation, so the class needs no other hook to be run.
const RegisterTest<SpamCheckTest> registered;
}

}  // namespace campaign::testing

#include "SpamCheckTest.moc"
