/*
 * Checks that the preview dialog for one row shows the subject, sender, recipient, bodies,
 * attachments and send size that the exported .eml of the same row carries. The first test renders
 * a row with PreviewRow, exports that row with ExportEml to a temporary folder, has
 * ReadWithPythonEmail parse the file, and compares the dialog's labels with the parsed headers.
 * Widgets are found by object name, so each name looked up here must match the one the dialog
 * sets.
 */
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include "AiosmtpdServer.h"
#include "TestRegistry.h"
#include "campaign/EmlExport.h"
#include "app/campaign/PreviewDialog.h"

namespace campaign::testing {

namespace {

// Returns "(missing)" when no QLabel has that object name, so a renamed or absent label fails as a
// readable mismatch rather than a null dereference.
QString TextOf(const QWidget& dialog, const char* name) {
  const auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
  return label != nullptr ? label->text() : QStringLiteral("(missing)");
}

// Non-ASCII subject, sender name and body in gb2312, with the <%mail%> token in an HTML body, so
// the checks cover header decoding, charset handling and token substitution at once.
MessageTemplate HtmlMessage() {
  MessageTemplate message;
  message.subject = "五月特价：仅限会员";
  // The remote image is never fetched: the address does not exist.
  message.body = "<p>你好 <b><%mail%></b></p><img src=\"http://192.0.2.1/track.png\"><p>再见</p>";
  message.contentType = "text/html";
  message.charSet = "gb2312";
  message.fromName = "张三商店";
  message.fromAddress = "shop@x.cn";
  return message;
}

}  // namespace

class PreviewDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // The row's message as a reader shows it: the same subject and sender
  // that Python's email package decodes from the bytes that would be sent,
  // the token replaced by that row's address in both bodies.
  void ShowsTheRowsMessageDecoded() {
    const MessageTemplate message = HtmlMessage();
    const RunRow row{4, "李四", "lisi@x.cn"};
    // The same row goes to PreviewRow here and to ExportEml below, so the dialog and the file
    // describe one message.
    const MessagePreview preview = PreviewRow(message, row);
    PreviewDialog dialog(preview);

    QTemporaryDir folder;
    // QFile::encodeName turns the folder path into the file system's byte encoding, which the
    // std::string path argument needs.
    const EmlExportResult exported = ExportEml({row}, message, QFile::encodeName(folder.path()).toStdString());
    // One row gives exactly one written file, whose path is read next.
    QCOMPARE(exported.written.size(), std::size_t(1));
    const QString eml = QString::fromStdString(exported.written[0]);
    // The parsed object is read below as a "subject" string and a "from" array whose first entry
    // is a [name, address] pair.
    const QJsonObject parsed = ReadWithPythonEmail(eml);

    QCOMPARE(TextOf(dialog, "PreviewSubject"), parsed.value(QStringLiteral("subject")).toString());
    // Comparing with the literal as well keeps the dialog and the parser from agreeing on an
    // undecoded header.
    QCOMPARE(TextOf(dialog, "PreviewSubject"), QStringLiteral("五月特价：仅限会员"));
    const QJsonArray from = parsed.value(QStringLiteral("from")).toArray().at(0).toArray();
    QCOMPARE(TextOf(dialog, "PreviewFrom"), from.at(0).toString() + QStringLiteral(" <") + from.at(1).toString() +
                                                QLatin1Char('>'));
    QCOMPARE(TextOf(dialog, "PreviewTo"), QStringLiteral("lisi@x.cn"));

    const auto* html = dialog.findChild<QTextBrowser*>(QStringLiteral("PreviewHtml"));
    QVERIFY(html != nullptr);
    QVERIFY(html->toPlainText().contains(QStringLiteral("你好 lisi@x.cn")));
    // The token must be gone even from the HTML source, not just hidden by rendering.
    QVERIFY(!html->toHtml().contains(QStringLiteral("<%mail%>")));
    const auto* plain = dialog.findChild<QPlainTextEdit*>(QStringLiteral("PreviewPlain"));
    QVERIFY(plain != nullptr);
    QVERIFY(plain->toPlainText().contains(QStringLiteral("你好 lisi@x.cn")));
    // No '<' at all means both the tags and the token were removed from the plain view, not shown
    // as markup.
    QVERIFY(!plain->toPlainText().contains(QLatin1Char('<')));

    // The preview's size is the byte size of the exported file, i.e. what would go over the wire.
    QCOMPARE(preview.wireSize, QFileInfo(eml).size());
    QCOMPARE(TextOf(dialog, "PreviewSize"), QStringLiteral("发送大小：") + FormatFileSize(preview.wireSize));
  }

  void PlainTextMessageHasNoHtmlView() {
    MessageTemplate message = HtmlMessage();
    message.contentType = "text/plain";
    message.body = "<%mail%> 您好";
    PreviewDialog dialog(PreviewRow(message, {0, "", "a@x.cn"}));
    QVERIFY(dialog.findChild<QTextBrowser*>(QStringLiteral("PreviewHtml")) == nullptr);
    QCOMPARE(dialog.findChild<QPlainTextEdit*>(QStringLiteral("PreviewPlain"))->toPlainText(),
             QStringLiteral("a@x.cn 您好"));
  }

  void AttachmentsWithTheirSizes() {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("报价单.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
    file.close();
    AttachmentList list;
    // The test requires Add to report nothing for one readable file; Files() then supplies the
    // message's attachment list.
    QVERIFY(list.Add({file.fileName()}).isEmpty());
    MessageTemplate message = HtmlMessage();
    message.attachments = list.Files();
    const MessagePreview preview = PreviewRow(message, {0, "", "a@x.cn"});
    PreviewDialog dialog(preview);
    const auto* shown = dialog.findChild<QListWidget*>(QStringLiteral("PreviewAttachments"));
    QVERIFY(shown != nullptr);
    QCOMPARE(shown->count(), 1);
    QVERIFY(shown->item(0)->text().contains(QStringLiteral("报价单.pdf")));
    // The size shown uses the same FormatFileSize as the check, so 2048 bytes must read exactly as
    // it formats.
    QVERIFY(shown->item(0)->text().contains(FormatFileSize(2048)));
    // Base64 makes the file a third larger on the wire.
    QVERIFY(preview.wireSize > 2048 * 4 / 3);
  }
};

namespace {
const RegisterTest<PreviewDialogTest> registered;
}

}  // namespace campaign::testing

#include "PreviewDialogTest.moc"
