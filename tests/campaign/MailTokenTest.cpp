/*
 * Data-driven QtTest of ReplaceMailToken. Each row gives a body, an address and the expected
 * bytes. Replaces passes both as string_views with explicit lengths, so NUL and code-page bytes go
 * through untouched. The rows fix the rules: only the exact lower-case <%mail%> is replaced, the
 * address inserted is never scanned again, and unfinished tokens stay as typed. The class is added
 * to the shared run through RegisterTest.
 */
#include <QtTest>
#include <string>

#include "TestRegistry.h"
#include "campaign/MailToken.h"

namespace campaign::testing {

class MailTokenTest : public QObject {
  Q_OBJECT

 private slots:
  void Replaces_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray a("li@example.cn");
    QTest::newRow("no token") << QByteArray("Dear reader,\r\nhello") << a << QByteArray("Dear reader,\r\nhello");
    QTest::newRow("empty body") << QByteArray() << a << QByteArray();
    QTest::newRow("token alone") << QByteArray("<%mail%>") << a << a;
    QTest::newRow("start and end") << QByteArray("<%mail%> and <%mail%>") << a << a + " and " + a;
    QTest::newRow("adjacent") << QByteArray("<%mail%><%mail%>") << a << a + a;
    QTest::newRow("inside brackets") << QByteArray("To: <<%mail%>>\r\n") << a << "To: <" + a + ">\r\n";
    QTest::newRow("across lines") << QByteArray("1 <%mail%>\r\n2 <%mail%>") << a << "1 " + a + "\r\n2 " + a;
    QTest::newRow("empty address removes") << QByteArray("[<%mail%>]") << QByteArray() << QByteArray("[]");
    QTest::newRow("address holding the token goes in once")
        << QByteArray("x<%mail%>y") << QByteArray("<%mail%>") << QByteArray("x<%mail%>y");
    // Trace: in "<%<%mail%>", the token starts at the second "<". Replacing it gives "<%" +
    // "mail%>" = "<%mail%>", which is kept because output is not rescanned.
    QTest::newRow("address that completes a token is not rescanned")
        << QByteArray("<%<%mail%>") << QByteArray("mail%>") << QByteArray("<%mail%>");
    QTest::newRow("other case is not the token") << QByteArray("<%MAIL%> <%Mail%>") << a
                                                 << QByteArray("<%MAIL%> <%Mail%>");
    QTest::newRow("unfinished token") << QByteArray("<%mail% <%mail <%mail%") << a
                                      << QByteArray("<%mail% <%mail <%mail%");
    // The first '<' begins no token, so matching goes on from the next byte and finds "<%mail%>";
    // the stray '<' is kept.
    QTest::newRow("token after a stray start") << QByteArray("<<%mail%>") << a << "<" + a;
    // GBK: "您好" around the token, and an address with a percent sign.
    QTest::newRow("code page bytes kept") << QByteArray("\xc4\xfa<%mail%>\xba\xc3") << QByteArray("100%d@x.cn")
                                          << QByteArray("\xc4\xfa" "100%d@x.cn\xba\xc3");
    // The explicit length 12 keeps the bytes after the first NUL: 'a', NUL, the eight bytes of the
    // token, NUL, 'b'.
    QTest::newRow("NUL bytes kept") << QByteArray("a\0<%mail%>\0b", 12) << a << QByteArray("a\0", 2) + a + QByteArray("\0b", 2);
  }

  void Replaces() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, expected);
    // Lengths are passed explicitly, because a string_view built from constData() alone would stop
    // at the first NUL and cut the NUL row short.
    const std::string result = ReplaceMailToken(std::string_view(body.constData(), static_cast<std::size_t>(body.size())),
                                                std::string_view(address.constData(), static_cast<std::size_t>(address.size())));
    QCOMPARE(QByteArray(result.data(), static_cast<qsizetype>(result.size())), expected);
  }
};

namespace {
// Its construction at static initialization adds MailTokenTest to the registry. The moc include at
// the end is required because a Q_OBJECT class is declared in this .cpp file.
const RegisterTest<MailTokenTest> registered;
}

}  // namespace campaign::testing

#include "MailTokenTest.moc"
