/*
 * Checks unsubscribe tokens and the unsubscribe headers on composed messages. Tokens are made and
 * checked under the secret that ScopedUnsubscribeSecret holds for its scope, so a token made under
 * another secret, one with a character changed, or one cut short must give back no address.
 * Messages are composed for one row, written out, and parsed again by the test support reader.
 * Their List-Id, List-Unsubscribe and List-Unsubscribe-Post headers and both text parts are then
 * compared with what the token and the URL give.
 */
#include <QtTest>
#include <cctype>
#include <optional>
#include <string>

#include "MimeMessageReader.h"
#include "TestRegistry.h"
#include "campaign/MessageComposer.h"
#include "campaign/UnsubscribeToken.h"
#include "mail/MessageWriter.h"
#include "platform/qt/TextBoundary.h"

namespace campaign::testing {

namespace {

// Fixed test secret; all that matters is that it stays the same within a test.
constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";

support::MimeView Sent(const MessageTemplate& message, const std::string& address) {
  const std::unique_ptr<mail::TMessage> row = ComposeRowMessage(message, address, "");
  mail::StringSink sink;
  mail::WriteMessage(sink, *row, false);
  // Undoing the wire's dot-stuffing first lets the reader see the message as a client would.
  return support::ReadMimeMessage(support::UnstuffWire(sink.Take()), BULKMAIL_TEST_SUPPORT_DIR);
}

MessageTemplate Newsletter(std::string url) {
  MessageTemplate message;
  message.subject = "news";
  message.fromAddress = "News.Team+cn@Shop.CN";
  message.contentType = "text/html";
  message.charSet = "gb2312";
  // <%unsubscribe%> appears twice, once in the href and once as text, so both the attribute and
  // the plain value are filled.
  message.body = "<p>Hi <%mail%></p><p><a href=\"<%unsubscribe%>\">退订</a> <%unsubscribe%></p>";
  message.unsubscribeUrl = std::move(url);
  return message;
}

}  // namespace

// The way back from a reader who wants no more mail: the token that names
// the address, and the headers a provider's unsubscribe button uses.
class UnsubscribeHeadersTest : public QObject {
  Q_OBJECT

 private slots:
  // The token comes back in whatever subject the reader's client makes of
  // the mailto's, and only a token this installation made is believed.
  void TokenComesBackFromTheSubject() {
    const ScopedUnsubscribeSecret secret(kSecret);
    // A non-ASCII address in the narrow encoding, to check the token carries any bytes.
    const std::string gbkAddress = platform::qt::FromQStringLenient(QStringLiteral("张三@例子.cn"));
    for (const std::string& address : {std::string("a@x.cn"), std::string("Zhang.San+news@Example.COM"), gbkAddress}) {
      const std::string token = UnsubscribeToken(address);
      QVERIFY2(token.rfind("BM", 0) == 0, token.c_str());
      std::string lower = token;
      // A lower-cased copy, since a client may change the subject's case and the token must still
      // be believed.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::string subjects[] = {
          token,
          "unsubscribe " + token,
          "Re: unsubscribe " + token,
          "\xe5\x9b\x9e\xe5\xa4\x8d: unsubscribe " + token + " \xe8\xb0\xa2\xe8\xb0\xa2",  // 回复: ... 谢谢
          "Fwd: FW: [bm list] unsubscribe " + token,
          "RE: UNSUBSCRIBE " + lower,
      };
      for (const std::string& subject : subjects) {
        // Every wrapping gives back the exact address, its case kept.
        QCOMPARE(AddressOfUnsubscribeToken(subject), std::optional<std::string>(address));
      }
    }
  }

  void ForgedOrBrokenTokensAreNotBelieved() {
    std::string theirs;
    {
      // Made under another secret in an inner scope, so the test secret below is not disturbed.
      const ScopedUnsubscribeSecret other("another installation's secret..");
      theirs = UnsubscribeToken("a@x.cn");
    }
    const ScopedUnsubscribeSecret secret(kSecret);
    const std::string token = UnsubscribeToken("a@x.cn");
    std::string otherAddress = token;
    // Changes the fourth character, to 'B' if it was 'A', so it always differs from the real
    // token.
    otherAddress[3] = otherAddress[3] == 'A' ? 'B' : 'A';
    // Also included: a token cut short by one character, the bare "BM" prefix, words with no
    // token, empty text, and text that merely starts with "BM".
    const std::string cases[] = {
        theirs, otherAddress, token.substr(0, token.size() - 1), "BM", "unsubscribe", "", "BMW 3 series",
    };
    for (const std::string& text : cases) QVERIFY2(!AddressOfUnsubscribeToken(text), text.c_str());
  }

  // Read back by Python's email package: a List-Id on every message, the
  // one-click pair for an https address, and the body's link per row.
  void HeadersAndTheBodyLink_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("oneClick");
    QTest::newRow("https web address") << QStringLiteral("https://shop.cn/off") << true;
    QTest::newRow("plain http address") << QStringLiteral("http://shop.cn/off?l=cn") << false;
    QTest::newRow("by mail only") << QString() << false;
  }

  void HeadersAndTheBodyLink() {
    QFETCH(QString, url);
    QFETCH(bool, oneClick);
    const ScopedUnsubscribeSecret secret(kSecret);
    const support::MimeView view = Sent(Newsletter(url.toStdString()), "li@x.cn");
    QCOMPARE(view.defects, 0);
    const std::string token = UnsubscribeToken("li@x.cn");
    QCOMPARE(view.Header("List-Id"), std::string("<newsteamcn.list-id.shop.cn>"));
    const std::string mailto = "mailto:News.Team+cn@Shop.CN?subject=unsubscribe%20" + token;
    const std::string web = url.isEmpty() ? std::string()
                                          : url.toStdString() + (url.contains(QLatin1Char('?')) ? "&u=" : "?u=") + token;
    // With a web address it comes first and the mailto second; without one, only the mailto.
    QCOMPARE(view.Header("List-Unsubscribe"), web.empty() ? "<" + mailto + ">" : "<" + web + ">, <" + mailto + ">");
    // Only the https row asks for one-click; the http and mail-only rows expect an empty value.
    QCOMPARE(view.Header("List-Unsubscribe-Post"), std::string(oneClick ? "List-Unsubscribe=One-Click" : ""));
    const std::string link = web.empty() ? mailto : web;
    // Two text parts: the first is searched for the bare link, the second for the href.
    QCOMPARE(view.texts.size(), std::size_t{2});
    QVERIFY2(view.texts[0].text.find(link) != std::string::npos, view.texts[0].text.c_str());
    // In HTML the link is text like any value: its "&" is written "&amp;".
    const std::string htmlLink = QString::fromStdString(link).toHtmlEscaped().toStdString();
    QVERIFY2(view.texts[1].text.find("href=\"" + htmlLink + "\"") != std::string::npos, view.texts[1].text.c_str());
    QVERIFY(view.texts[1].text.find("Hi li@x.cn") != std::string::npos);
  }
};

namespace {
const RegisterTest<UnsubscribeHeadersTest> registered;
}

}  // namespace campaign::testing

#include "UnsubscribeHeadersTest.moc"
