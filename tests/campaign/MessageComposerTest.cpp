// Each row's message as the campaign builds it, written by the same writer
// the SMTP client uses and read back by Python's email package.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <string>

#include "Gbk.h"
#include "MimeMessageReader.h"
#include "TestRegistry.h"
#include "campaign/MessageComposer.h"
#include "campaign/SetupFile.h"
#include "campaign/UnsubscribeToken.h"
#include "mail/Base64.h"
#include "mail/MessageWriter.h"
#include "platform/System.h"
#include "platform/qt/TextBoundary.h"

namespace campaign::testing {

namespace {

using support::Gbk;

// Reads std::string as UTF-8, the encoding the reader's fields are in.
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

MessageTemplate Filled() {
  // A plain-text template in gb2312 whose body holds the address token and a CRLF; each test
  // overrides only what it needs.
  MessageTemplate message;
  message.subject = "通知";
  message.body = "Hi <%mail%>\r\nbye";
  message.contentType = "text/plain";
  message.charSet = "gb2312";
  message.fromName = "Li";
  message.fromAddress = "me@x.cn";
  return message;
}

std::string Written(const MessageTemplate& message, const std::string& address) {
  // Every row composed here is named "name", which the To checks below expect.
  const std::unique_ptr<mail::TMessage> row = ComposeRowMessage(message, address, "name");
  mail::StringSink sink;
  mail::WriteMessage(sink, *row, false);
  return sink.Take();
}

support::MimeView Read(const MessageTemplate& message, const std::string& address) {
  // Each call composes afresh, so two Reads of one template give two separate messages, each with
  // its own Message-ID.
  return support::ReadMimeMessage(support::UnstuffWire(Written(message, address)), BULKMAIL_TEST_SUPPORT_DIR);
}

}  // namespace

class MessageComposerTest : public QObject {
  Q_OBJECT

 private slots:
  // What the reader shows: subject, sender and the HTML with its plain
  // alternative, for text within GB2312, text that needs GBK or more, and
  // an emoji the code page cannot hold at all.
  void TextsArriveExactly_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("plain");
    // The plain column is what the HTML's derived alternative must read: tags dropped, the
    // paragraph break a newline, the token replaced.
    QTest::newRow("GB2312 only") << QStringLiteral("季度报告：新产品发布") << QStringLiteral("张伟")
                                 << QStringLiteral("<p>尊敬的客户 <%mail%>：</p><p>感谢支持。</p>")
                                 << QStringLiteral("尊敬的客户 a@x.cn：\n感谢支持。");
    QTest::newRow("喆 and €") << QStringLiteral("喆的报价 €100") << QStringLiteral("王喆")
                             << QStringLiteral("<p>价格 € 99 – 喆赟</p>") << QStringLiteral("价格 € 99 – 喆赟");
    // The emoji fits no Chinese code page, yet it must arrive intact in the subject, the sender
    // name and both texts.
    QTest::newRow("emoji") << QStringLiteral("🎉 新年大促") << QStringLiteral("客服😀")
                           << QStringLiteral("<b>快乐</b> 🎁 <%mail%>") << QStringLiteral("快乐 🎁 a@x.cn");
  }

  void TextsArriveExactly() {
    QFETCH(QString, subject);
    QFETCH(QString, name);
    QFETCH(QString, body);
    QFETCH(QString, plain);
    // Filled leaves the charset gb2312, so the rows below needing GBK or beyond test text outside
    // it.
    MessageTemplate message = Filled();
    message.subject = Utf8Of(subject);
    message.fromName = Utf8Of(name);
    message.body = Utf8Of(body);
    message.contentType = "text/html";
    const support::MimeView view = Read(message, "a@x.cn");
    QCOMPARE(view.defects, 0);
    // No attachments, so the top level is the alternative itself, not multipart/mixed.
    QCOMPARE(Q(view.type), QStringLiteral("multipart/alternative"));
    QCOMPARE(Q(view.subject), subject);
    QCOMPARE(view.from.size(), size_t{1});
    QCOMPARE(Q(view.from[0].first), name);
    QCOMPARE(view.texts.size(), size_t{2});
    QCOMPARE(Q(view.texts[0].contentType), QStringLiteral("text/plain"));
    // Trimmed because the reader's text ends with a line break.
    QCOMPARE(Q(view.texts[0].text).trimmed(), plain);
    QCOMPARE(Q(view.texts[1].contentType), QStringLiteral("text/html"));
    // The HTML part equals the body with the token replaced, and nothing else changed.
    QCOMPARE(Q(view.texts[1].text).trimmed(), QString(body).replace(QStringLiteral("<%mail%>"), QStringLiteral("a@x.cn")));
    QVERIFY(!view.Header("Message-ID").empty());
  }

  // Two rows in a row: each message holds its own address and nothing of
  // the other's, attachments included.
  void EachRowGetsOnlyItsOwnText() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("报价单.txt"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("price list");
    out.close();
    AttachmentList files;
    // Add returns the paths it refused; an empty list means the file was taken.
    QVERIFY(files.Add({file}).isEmpty());
    MessageTemplate message = Filled();
    message.contentType = "text/html";
    message.attachments = files.Files();
    const support::MimeView first = Read(message, "a@x.cn");
    const support::MimeView second = Read(message, "b@x.cn");
    for (const support::MimeView* view : {&first, &second}) {
      QCOMPARE(view->defects, 0);
      QCOMPARE(Q(view->type), QStringLiteral("multipart/mixed"));
      QCOMPARE(view->texts.size(), size_t{2});
      QCOMPARE(view->attachments.size(), size_t{1});
      QCOMPARE(Q(view->attachments[0].fileName), QStringLiteral("报价单.txt"));
      QCOMPARE(view->attachments[0].bytes, std::string("price list"));
    }
    QCOMPARE(first.to, (decltype(first.to){{"name", "a@x.cn"}}));
    QCOMPARE(second.to, (decltype(second.to){{"name", "b@x.cn"}}));
    // The body's CRLF is read back as a single newline, and the text ends with one.
    QCOMPARE(Q(first.texts[1].text), QStringLiteral("Hi a@x.cn\nbye\n"));
    QCOMPARE(Q(second.texts[1].text), QStringLiteral("Hi b@x.cn\nbye\n"));
    for (const support::MimeText& text : first.texts) QVERIFY(!Q(text.text).contains(QStringLiteral("b@x.cn")));
    for (const support::MimeText& text : second.texts) QVERIFY(!Q(text.text).contains(QStringLiteral("a@x.cn")));
    QVERIFY(first.Header("Message-ID") != second.Header("Message-ID"));
    QVERIFY(Q(first.Header("Message-ID")).endsWith(QStringLiteral("@x.cn>")));
  }

  // A reader shows a text file's Chinese only when the part names the
  // charset the file was written in; other files keep their bare type.
  void TextAttachmentsNameTheirCharset_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("charset");
    QTest::newRow("UTF-8 list") << QStringLiteral("价格表.csv") << QByteArray("产品,价格\r\n茶叶,99\r\n")
                                << QStringLiteral("utf-8");
    QTest::newRow("GBK notes") << QStringLiteral("说明.txt")
                               << QByteArray::fromStdString(Gbk("本季新品：茶叶、瓷器，欢迎选购。\r\n"))
                               << QStringLiteral("gbk");
    QTest::newRow("ASCII text") << QStringLiteral("readme.txt") << QByteArray("plain words\r\n") << QString();
    // The length is passed explicitly, so the bytes are taken at that count.
    QTest::newRow("binary") << QStringLiteral("目录.pdf") << QByteArray("%PDF-1.4\n\xe2\xe3\xcf\xd3\n", 14)
                            << QString();
  }

  void TextAttachmentsNameTheirCharset() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, charset);
    QTemporaryDir dir;
    QFile out(dir.filePath(fileName));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    AttachmentList files;
    QVERIFY(files.Add({out.fileName()}).isEmpty());
    MessageTemplate message = Filled();
    message.attachments = files.Files();
    const support::MimeView view = Read(message, "a@x.cn");
    QCOMPARE(view.defects, 0);
    QCOMPARE(view.attachments.size(), size_t{1});
    QCOMPARE(Q(view.attachments[0].fileName), fileName);
    QCOMPARE(view.attachments[0].bytes, bytes.toStdString());
    // The charset parameter appears only for text files, and names the encoding they were written
    // in; ASCII and binary rows expect none.
    QCOMPARE(Q(view.attachments[0].charset), charset);
  }

  void AttachmentGoneFailsTheRowBeforeAnythingIsSent() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("目录.pdf"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.close();
    AttachmentList files;
    // The empty file is added while it exists, then deleted, so composing finds it gone.
    files.Add({file});
    QVERIFY(QFile::remove(file));
    MessageTemplate message = Filled();
    message.attachments = files.Files();
    QString reason;
    try {
      ComposeRowMessage(message, "a@x.cn", "a");
    } catch (const EAttachmentUnreadable& e) {
      // reason stays empty if nothing is thrown, and the startsWith check below then fails.
      reason = platform::qt::ToQString(e.what());
    }
    QVERIFY2(reason.startsWith(QStringLiteral("附件无法读取：")), qPrintable(reason));
    QVERIFY2(reason.contains(file), qPrintable(reason));
  }

  // The rows of a run read each file once and share its encoded bytes:
  // once the first row is composed, the file may go and the next rows
  // still carry it, byte for byte as a message of their own would.
  void RowsOfARunShareOneReadOfEachAttachment() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("目录.pdf"));
    std::string bytes;
    // 300001 bytes, enough that the encoded attachment runs over many lines.
    for (unsigned i = 0; i < 300001; ++i) bytes += static_cast<char>((i * 7919u) >> 3);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
    out.close();
    AttachmentList files;
    QVERIFY(files.Add({file}).isEmpty());
    MessageTemplate message = Filled();
    message.attachments = files.Files();
    MessageTemplate ownRead = message;
    // With preparedAttachments cleared, this copy composes the attachment without the shared
    // prepared data; its encoded block is the reference for the others.
    ownRead.preparedAttachments = nullptr;
    // Where the attachment's lines are in a written message.
    const auto base64Block = [&](const std::string& wire) {
      // 57 is a multiple of three, so its encoding ends with no padding and matches the start of
      // the attachment's block in the written text.
      const size_t start = wire.find(mail::EncodeBase64(std::string_view(bytes).substr(0, 57)));
      // The block runs up to the next boundary line.
      return start == std::string::npos ? std::string() : wire.substr(start, wire.find("\r\n--", start) - start);
    };
    // Taken while the file still exists.
    const std::string alone = base64Block(Written(ownRead, "c@x.cn"));
    QVERIFY(!alone.empty());
    const std::unique_ptr<mail::TMessage> first = ComposeRowMessage(message, "a@x.cn", "a");
    // After the first row is composed, the file is gone; the second row can only carry it through
    // the shared encoding.
    QVERIFY(QFile::remove(file));
    const MessageTemplate copied = message;  // as a run hands it to its threads
    const std::unique_ptr<mail::TMessage> second = ComposeRowMessage(copied, "b@x.cn", "b");
    const auto attachmentOf = [](const mail::TMessage& row) -> const mail::TAttachment* {
      for (int i = 0; i < row.Parts().Count(); ++i) {
        if (const auto* part = dynamic_cast<const mail::TAttachment*>(&row.Parts().Item(i))) return part;
      }
      return nullptr;
    };
    const mail::TAttachment* one = attachmentOf(*first);
    const mail::TAttachment* two = attachmentOf(*second);
    QVERIFY(one != nullptr && two != nullptr);
    QVERIFY(one->SharedBase64() != nullptr);
    // Both rows point at one encoded copy, not two reads of the file.
    QCOMPARE(one->SharedBase64().get(), two->SharedBase64().get());
    mail::StringSink sink;
    mail::WriteMessage(sink, *second, false);
    // The shared block matches, byte for byte, the block of a message composed on its own.
    QVERIFY(base64Block(sink.Text()) == alone);
    const support::MimeView view = support::ReadMimeMessage(support::UnstuffWire(sink.Take()), BULKMAIL_TEST_SUPPORT_DIR);
    QCOMPARE(view.defects, 0);
    QCOMPARE(view.attachments.size(), size_t{1});
    QVERIFY(view.attachments[0].bytes == bytes);
  }

  // 添加 takes plain files within the limit and says why it refuses the rest.
  void AddRefusesWhatIsNoAttachment() {
    QTemporaryDir dir;
    const auto made = [&](const char* name, qint64 size) {
      const QString path = dir.filePath(QString::fromUtf8(name));
      QFile out(path);
      // A failed open still returns the path, so the file simply turns out missing.
      if (out.open(QIODevice::WriteOnly)) out.write(QByteArray(size, 'x'));
      return path;
    };
    const QString small = made("small.bin", 1000);
    const QString large = made("large.bin", 3000);
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkdir(folder));
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    AttachmentList files;
    // Limit in bytes: 1000 is within it and 3000 is over.
    files.SetSizeLimit(2000);
    // One path of each kind is refused: over the limit, a folder, a FIFO and a missing file.
    const QStringList refused = files.Add({small, large, folder, pipe, missing});
    QCOMPARE(files.Files().size(), size_t{1});
    QCOMPARE(files.Files()[0].fileName, QStringLiteral("small.bin"));
    const QStringList expected = {large + QStringLiteral("：文件大小"), folder + QStringLiteral("：这是文件夹"),
                                  pipe + QStringLiteral("：不是普通文件"), missing + QStringLiteral("：文件不存在")};
    QCOMPARE(refused.size(), expected.size());
    // Refusals come back in the order given; startsWith is used because each reason may go on past
    // its prefix.
    for (qsizetype i = 0; i < expected.size(); ++i) QVERIFY2(refused[i].startsWith(expected[i]), qPrintable(refused[i]));
  }

  // ATTACHMENTLIMIT in Setup.ini, in MB; a value that is no size gives the
  // default.
  void AttachmentLimitComesFromSetup_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qint64>("limit");
    // 2 MB is 2 * 1024 * 1024 = 2097152 bytes; a missing key, zero, or a value that is no number
    // all give the 50 MB default.
    QTest::newRow("set") << QStringLiteral("ATTACHMENTLIMIT=2\n") << qint64{2 * 1024 * 1024};
    QTest::newRow("absent") << QString() << qint64{50 * 1024 * 1024};
    QTest::newRow("zero") << QStringLiteral("ATTACHMENTLIMIT=0\n") << qint64{50 * 1024 * 1024};
    QTest::newRow("words") << QStringLiteral("ATTACHMENTLIMIT=ten\n") << qint64{50 * 1024 * 1024};
  }
  void AttachmentLimitComesFromSetup() {
    QFETCH(QString, stored);
    QFETCH(qint64, limit);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Setup.ini"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // A [SETUP] section with another key ahead of the limit, as a real file would have.
    out.write((QStringLiteral("[SETUP]\nSMTP=smtp.example.com\n") + stored).toUtf8());
    out.close();
    QCOMPARE(ReadAttachmentLimit(path.toStdString()), limit);
  }

  void ReceiptAndUnsubscribeHeaders_data() {
    QTest::addColumn<bool>("receipt");
    QTest::addColumn<QString>("receiptAddress");
    QTest::addColumn<bool>("unsubscribe");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expectedReceipt");
    QTest::addColumn<QString>("expectedUnsubscribe");
    QTest::newRow("receipt to the reply address, unsubscribe by mail")
        << true << QStringLiteral("r@x.cn") << true << QString() << QStringLiteral("r@x.cn")
        << QStringLiteral("<mailto:me@x.cn?subject=unsubscribe%20TOKEN>");
    QTest::newRow("no reply address: no receipt; a web address")
        << true << QString() << true << QStringLiteral("https://x.cn/退订?id=1") << QString()
        << QStringLiteral("<https://x.cn/%E9%80%80%E8%AE%A2?id=1&u=TOKEN>, <mailto:me@x.cn?subject=unsubscribe%20TOKEN>");
    // The receipt address given here is ignored when no receipt is asked for.
    QTest::newRow("neither asked for") << false << QStringLiteral("r@x.cn") << false << QString() << QString() << QString();
  }

  void ReceiptAndUnsubscribeHeaders() {
    QFETCH(bool, receipt);
    QFETCH(QString, receiptAddress);
    QFETCH(bool, unsubscribe);
    QFETCH(QString, url);
    QFETCH(QString, expectedReceipt);
    QFETCH(QString, expectedUnsubscribe);
    MessageTemplate message = Filled();
    message.fromName = "张三 😀";
    message.requestReceipt = receipt;
    message.receiptAddress = Utf8Of(receiptAddress);
    message.listUnsubscribe = unsubscribe;
    message.unsubscribeUrl = Utf8Of(url);
    const support::MimeView view = Read(message, "a@x.cn");
    QCOMPARE(view.defects, 0);
    if (expectedReceipt.isEmpty()) {
      QVERIFY(view.receipt.empty());
    } else {
      QCOMPARE(view.receipt.size(), size_t{1});
      // The receipt header carries the sender's name, emoji included.
      QCOMPARE(Q(view.receipt[0].first), QStringLiteral("张三 😀"));
      QCOMPARE(Q(view.receipt[0].second), expectedReceipt);
    }
    // Each row's mark of its address, which a reply or a click brings back.
    expectedUnsubscribe.replace(QStringLiteral("TOKEN"), QString::fromStdString(UnsubscribeToken("a@x.cn")));
    QCOMPARE(Q(view.Header("List-Unsubscribe")), expectedUnsubscribe);
  }

  void PlainTextOfHtmlKeepsTheTextAndTheToken() {
    QCOMPARE(Q(PlainTextOfHtml("<html><body><p>a &amp; b</p><p>c<br>d</p></body></html>")),
             QStringLiteral("a & b\nc\nd"));
    // The token is kept literally, so it can be replaced per row after the text is derived.
    QCOMPARE(Q(PlainTextOfHtml("<p>to <%mail%>:</p><p><%mail%></p>")), QStringLiteral("to <%mail%>:\n<%mail%>"));
  }

  // The plain text a template brings is the one used, the token replaced
  // per row.
  void PlainAlternativeOfTheTemplateIsPersonalised() {
    MessageTemplate message = Filled();
    message.contentType = "text/html";
    message.body = "<p>Hi <%mail%></p>";
    message.plainAlternative = "Hello <%mail%>, plain";
    const support::MimeView view = Read(message, "a@x.cn");
    QCOMPARE(view.texts.size(), size_t{2});
    // The template's own plain text wins over one derived from the HTML; the trailing newline
    // comes from the reader.
    QCOMPARE(view.texts[0].text, std::string("Hello a@x.cn, plain\n"));
  }

  void AddressThatCannotBeARecipientFails_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("line break smuggles a command") << QByteArray("a@x.cn\r\nRCPT TO:<b@y.cn>");
    QTest::newRow("lone LF") << QByteArray("a@x.cn\nDATA");
    QTest::newRow("a space inside") << QByteArray("zhang san@qq.com");
    QTest::newRow("a display name and brackets") << QByteArray(Gbk("李四 <b@x.cn>").c_str());
    QTest::newRow("brackets alone") << QByteArray("<b@x.cn>");
    // The length is given so the NUL is kept inside the address.
    QTest::newRow("a NUL") << QByteArray("a@x.cn\0b@y.cn", 13);
    QTest::newRow("two addresses") << QByteArray("a@x.cn, b@y.cn");
    QTest::newRow("a user part beyond ASCII, no SMTPUTF8") << QByteArray(Gbk("用户@x.cn").c_str());
  }

  // The row keeps the address as typed; the envelope and the To line carry
  // the ASCII form of its international domain, the body what was typed.
  void InternationalDomainGoesOutInAsciiForm() {
    // The address is passed as GBK bytes; only its domain turns into the ASCII form, and "User"
    // keeps its case.
    const std::unique_ptr<mail::TMessage> row = ComposeRowMessage(Filled(), Gbk("User@例子.中国"), "name");
    QCOMPARE(row->Recipients().Count(), 1);
    QCOMPARE(Q(row->Recipients().Item(0).Address()), QStringLiteral("User@xn--fsqu00a.xn--fiqs8s"));
    const support::MimeView view = Read(Filled(), Gbk("User@例子.中国"));
    QCOMPARE(view.to, (decltype(view.to){{"name", "User@xn--fsqu00a.xn--fiqs8s"}}));
    // The body shows the address as typed, decoded from GBK.
    QCOMPARE(Q(view.texts[0].text), QStringLiteral("Hi User@例子.中国\nbye\n"));
  }

  void AddressThatCannotBeARecipientFails() {
    QFETCH(QByteArray, address);
    bool failed = false;
    try {
      ComposeRowMessage(Filled(), address.toStdString(), "a");
    } catch (const std::exception&) {
      failed = true;
    }
    QVERIFY(failed);
  }
};

namespace {
// Constructed during static initialisation, like the registration in the other test file.
const RegisterTest<MessageComposerTest> registered;
}

}  // namespace campaign::testing

#include "MessageComposerTest.moc"
