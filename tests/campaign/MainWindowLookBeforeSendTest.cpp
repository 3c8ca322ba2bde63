/*
 * Drives the main window's three look-before-send buttons (预览, 发送测试邮件 and the EML export) from a
 * LookProgram fixture that fills in a subject, a plain body holding the <%mail%> token, sender
 * settings and three rows. Each slot builds its own LookProgram and installs a BoxAnswerer, whose
 * collected texts show which message boxes appeared. Where a modal dialog follows a click,
 * AnswerNextModal is armed before that click. Mail sent to a local aiosmtpd server and exported
 * .eml files are both read back with ReadWithPythonEmail, so the merged body and subject are
 * checked as a mail parser sees them. A last case holds a campaign on a silent server to show the
 * three buttons are disabled during a run and return after it stops.
 */
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <string>

#include "AiosmtpdServer.h"
#include "BoxAnswerer.h"
#include "NextModal.h"
#include "RunWait.h"
#include "SilentServer.h"
#include "TestRegistry.h"
#include "WindowProgram.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/campaign/ContentPanel.h"
#include "campaign/EmlExport.h"
#include "app/campaign/LookBeforeSend.h"
#include "app/campaign/PreviewDialog.h"
#include "platform/System.h"
#include "app/recipients/SendLogView.h"

namespace campaign::testing {

using support::BoxAnswerer;
using support::SilentServer;

namespace {

// The program as start-up makes it, with the settings file in a folder of
// the test's, a message with the token, and three rows: 一 unchecked,
// 二 and 三 checked.
class LookProgram : public WindowProgram {
 public:
  // Every slot starts from this state. The picture indices 2, 1 and 0 differ per row, so the
  // snapshot taken by Pictures would show any row a test mail touched.
  LookProgram() {
    Window().Content().SubjectEdit()->setText(QStringLiteral("五月新品"));
    Window().Content().ContentTypeEdit()->setText(QStringLiteral("text/plain"));
    Window().Content().BodyMemo()->setPlainText(QStringLiteral("您好 <%mail%>，欢迎"));
    const app::SettingsFields& fields = Window().Settings();
    fields.smtp->setText(QStringLiteral("127.0.0.1"));
    fields.user->setText(QStringLiteral("u"));
    fields.password->setText(QStringLiteral("p"));
    fields.email->setText(QStringLiteral("me@x.cn"));
    fields.sender->setText(QStringLiteral("张三"));
    // Names are given as UTF-8 and converted by AddRow to the ANSI code page before they enter the
    // list.
    AddRow("一", "one@x.cn", false, 2);
    AddRow("二", "two@x.cn", true, 1);
    AddRow("三", "three@x.cn", true, 0);
  }

  // Looks the button up by object name and yields nullptr if no child has that name.
  QToolButton* Button(const char* name) { return Window().findChild<QToolButton*>(QString::fromLatin1(name)); }
  void Uncheck(int row) { Window().Recipients().SetChecked(row, false); }
  // ClearAndSelect together with Rows replaces any earlier selection, so the given row is the only
  // one selected.
  void Select(int row) {
    QTreeView& view = Window().ListView();
    view.selectionModel()->select(view.model()->index(row, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Collects the status picture index of every row in list order. Comparing two calls proves that
  // no row's status changed.
  QList<int> Pictures() {
    QList<int> pictures;
    for (const recipients::TRecipientItem& row : Window().Recipients().Rows()) pictures << row.statusImage;
    return pictures;
  }

 private:
  // Append puts the new row last, so Count() - 1 addresses it for the check mark and the picture.
  void AddRow(const char* nameUtf8, const char* address, bool checked, int picture) {
    recipients::TRecipientList& list = Window().Recipients();
    list.Append(platform::System::AnsiCodePage().FromUtf8(nameUtf8), address);
    list.SetChecked(list.Count() - 1, checked);
    list.SetStatusImage(list.Count() - 1, picture);
  }
};

// Holds what the preview dialog showed: the recipient label, the subject label and the plain-text
// body.
struct PreviewSeen {
  QString to;
  QString subject;
  QString plain;
};

// Presses 预览 and reads the dialog that comes, closing it.
PreviewSeen PressPreview(LookProgram& p) {
  PreviewSeen seen;
  bool came = false;
  // Armed before the click because the dialog is modal: the click only returns once the answer has
  // closed it.
  support::AnswerNextModal(
      PreviewDialog::staticMetaObject,
      [&](QWidget* dialog) {
        came = true;
        seen.to = dialog->findChild<QLabel*>(QStringLiteral("PreviewTo"))->text();
        seen.subject = dialog->findChild<QLabel*>(QStringLiteral("PreviewSubject"))->text();
        seen.plain = dialog->findChild<QPlainTextEdit*>(QStringLiteral("PreviewPlain"))->toPlainText();
        // Rejecting closes the dialog without accepting anything, so the preview leaves no trace.
        static_cast<QDialog*>(dialog)->reject();
      },
      nullptr, 10000);
  QTest::mouseClick(p.Button("PreviewButton"), Qt::LeftButton);
  // QVERIFY2 returns from its enclosing function on failure. The lambda gives it a void function
  // to return from, since this helper returns a PreviewSeen.
  [&] { QVERIFY2(came, "no preview came"); }();
  return seen;
}

// Answers the address dialog of 发送测试邮件 with `address`, keeping what
// it offered.
void AnswerAddress(const QString& address, QString* offered) {
  // [=] copies the offered pointer into the lambda. The lambda runs during the later click, after
  // AnswerAddress has returned, so capturing by reference would dangle.
  support::AnswerNextModal(
      QInputDialog::staticMetaObject,
      [=](QWidget* modal) {
        auto* dialog = static_cast<QInputDialog*>(modal);
        *offered = dialog->textValue();
        dialog->setTextValue(address);
        dialog->accept();
      },
      nullptr, 10000);
}

}  // namespace

class MainWindowLookBeforeSendTest : public QObject {
  Q_OBJECT

 private slots:
  // The selected row wins over the checked ones; without a selection the
  // first checked row is shown.
  void PreviewShowsTheRowAsItsReaderSeesIt_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("address");
    QTest::newRow("selected row") << 2 << QStringLiteral("three@x.cn");
    // Row 0 is unchecked, yet being selected it still wins.
    QTest::newRow("unchecked selected row") << 0 << QStringLiteral("one@x.cn");
    QTest::newRow("first checked") << -1 << QStringLiteral("two@x.cn");
  }
  void PreviewShowsTheRowAsItsReaderSeesIt() {
    QFETCH(int, selected);
    QFETCH(QString, address);
    LookProgram p;
    if (selected >= 0) p.Select(selected);
    BoxAnswerer boxes(QMessageBox::Ok);
    const PreviewSeen seen = PressPreview(p);
    QVERIFY(seen.to.contains(address));
    QCOMPARE(seen.subject, QStringLiteral("五月新品"));
    // Trimming ignores whitespace the dialog may keep around the body; the token must be replaced
    // by the row's own address.
    QCOMPARE(seen.plain.trimmed(), QStringLiteral("您好 %1，欢迎").arg(address));
    // An empty text list means no message box came alongside the preview.
    QCOMPARE(boxes.Texts(), QStringList{});
  }

  void PreviewWithoutARowSaysSo() {
    LookProgram p;
    // With rows 1 and 2 unchecked and nothing selected, no row can be shown, so only the box
    // asking for one comes.
    p.Uncheck(1);
    p.Uncheck(2);
    BoxAnswerer boxes(QMessageBox::Ok);
    QTest::mouseClick(p.Button("PreviewButton"), Qt::LeftButton);
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("请先选择或勾选一个收件人。")});
  }

  // The message goes to the typed address with the user's own address in
  // place of the token; the list and both logs stay as they were.
  void TestMailArrivesWithTheUsersAddress() {
    // The server requires authentication with u/p, the same credentials LookProgram puts into the
    // settings.
    AiosmtpdServer server(QStringLiteral("u"), QStringLiteral("p"), {QStringLiteral("--auth-required")});
    QVERIFY(server.Port() > 0);
    LookProgram p;
    p.Window().Settings().port->setValue(server.Port());
    // This earlier success line must survive unchanged, showing that a test mail writes to neither
    // log.
    p.Window().SuccessList().AppendLine("earlier@x.cn");
    const QList<int> pictures = p.Pictures();
    BoxAnswerer boxes(QMessageBox::Ok);
    QString offered;
    AnswerAddress(QStringLiteral("colleague@x.cn"), &offered);
    QToolButton* button = p.Button("TestMailButton");
    QTest::mouseClick(button, Qt::LeftButton);
    // Checked straight after the click, since the address dialog was answered inside it. The
    // button stays disabled while the send goes on in the background.
    QCOMPARE(offered, QStringLiteral("me@x.cn"));
    QVERIFY(!button->isEnabled());
    // Waits up to 30 seconds for the one result box; by then the button is enabled again.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Texts().size(), 1, 30000);
    QCOMPARE(boxes.Texts().first(), QStringLiteral("测试邮件已发送。\n服务器回复：250 2.0.0 Saved"));
    QVERIFY(button->isEnabled());
    QCOMPARE(server.MessageCount(), 1);
    // The envelope recipient is the typed address, not any list row.
    QVERIFY(server.Envelope(1).contains(QStringLiteral("RCPT TO:<colleague@x.cn>")));
    const QJsonObject parsed = ReadWithPythonEmail(server.MessagePath(1));
    QCOMPARE(parsed.value(QStringLiteral("body")).toString(), QStringLiteral("您好 me@x.cn，欢迎\n"));
    QCOMPARE(p.Pictures(), pictures);
    QCOMPARE(p.Window().SuccessList().Lines(), std::vector<std::string>{"earlier@x.cn"});
    QVERIFY(p.Window().FailList().Lines().empty());
  }

  void TestMailToABadAddressSaysSo_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // Whitespace alone counts as empty. The two invalid cases are compared by prefix only, since
    // the box goes on after the colon.
    QTest::newRow("empty") << QStringLiteral("  ") << QStringLiteral("请输入测试邮件的收件地址。");
    QTest::newRow("no domain") << QStringLiteral("colleague") << QStringLiteral("测试邮件的收件地址无效：");
    QTest::newRow("two addresses") << QStringLiteral("a@x.cn, b@x.cn") << QStringLiteral("测试邮件的收件地址无效：");
  }
  void TestMailToABadAddressSaysSo() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    LookProgram p;
    BoxAnswerer boxes(QMessageBox::Ok);
    QString offered;
    AnswerAddress(typed, &offered);
    QTest::mouseClick(p.Button("TestMailButton"), Qt::LeftButton);
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts().first().startsWith(message), qPrintable(boxes.Texts().first()));
    // A refused address must not leave the button disabled.
    QVERIFY(p.Button("TestMailButton")->isEnabled());
  }

  // One file per checked row; with none checked, the selected row.
  void ExportWritesOneFilePerRow_data() {
    QTest::addColumn<bool>("noneChecked");
    QTest::addColumn<QStringList>("files");
    // All three rows are selected or checked as set up in the slot. With rows 1 and 2 checked,
    // both are exported; with none checked, only the selected row 0 is.
    QTest::newRow("checked rows") << false
                                  << QStringList{QString::fromStdString(EmlFileName(1, "two@x.cn")),
                                                 QString::fromStdString(EmlFileName(2, "three@x.cn"))};
    QTest::newRow("selected row") << true << QStringList{QString::fromStdString(EmlFileName(0, "one@x.cn"))};
  }
  void ExportWritesOneFilePerRow() {
    QFETCH(bool, noneChecked);
    QFETCH(QStringList, files);
    LookProgram p;
    if (noneChecked) {
      p.Uncheck(1);
      p.Uncheck(2);
    }
    // Row 0 is selected in both cases. The selection only matters when no row is checked.
    p.Select(0);
    QTemporaryDir folder;
    // Replaces the folder dialog with a chooser that returns the temporary folder's path.
    p.Window().LookBeforeSend().SetFolderChooser([&](QWidget*) { return folder.path(); });
    BoxAnswerer boxes(QMessageBox::Ok);
    QTest::mouseClick(p.Button("ExportEmlButton"), Qt::LeftButton);
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("已导出 %1 个文件到 %2").arg(files.size()).arg(folder.path())});
    // The folder must hold exactly the expected files, in name order, and nothing more.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name), files);
    const QJsonObject parsed = ReadWithPythonEmail(folder.filePath(files.last()));
    // The parsed To header is an array of name and address pairs; this takes the address of the
    // first pair.
    const QString address = parsed.value(QStringLiteral("to")).toArray().at(0).toArray().at(1).toString();
    // The file name must contain the address with @ turned into _, or at least the part before the
    // @.
    QVERIFY2(files.last().contains(QString(address).replace(QLatin1Char('@'), QLatin1Char('_'))) ||
                 files.last().contains(address.section(QLatin1Char('@'), 0, 0)),
             qPrintable(address));
    QCOMPARE(parsed.value(QStringLiteral("body")).toString(), QStringLiteral("您好 %1，欢迎\n").arg(address));
    QCOMPARE(parsed.value(QStringLiteral("subject")).toString(), QStringLiteral("五月新品"));
  }

  // Held by a server that never answers, the run disables the three as it
  // disables send; stopped, they come back.
  void DisabledWhileACampaignRuns() {
    // The server accepts connections but never answers, which keeps the run going until it is
    // stopped.
    SilentServer silent(SilentServer::Kind::AnsweringConnects);
    LookProgram p;
    p.Window().Settings().port->setValue(silent.Port());
    const char* const names[] = {"PreviewButton", "TestMailButton", "ExportEmlButton"};
    // Yes answers the question asked before the campaign starts.
    BoxAnswerer boxes(QMessageBox::Yes);
    QTest::mouseClick(p.Button("RzToolButton10"), Qt::LeftButton);
    // The click on RzToolButton10 must start a run, since this line waits for Running to become
    // true.
    QTRY_VERIFY(p.Window().Sender().Running());
    for (const char* name : names) QVERIFY2(!p.Button(name)->isEnabled(), name);
    QTest::mouseClick(p.Button("StopSendButton"), Qt::LeftButton);
    // The buttons come back only after the run has ended, so this waits for the end before
    // checking them.
    WaitForRunEnd(p.Window().Sender());
    for (const char* name : names) QVERIFY2(p.Button(name)->isEnabled(), name);
  }

  void ExportCancelledWritesNothing() {
    LookProgram p;
    QTemporaryDir folder;
    // An empty path from the chooser means the user cancelled: no box is shown and no file is
    // written.
    p.Window().LookBeforeSend().SetFolderChooser([](QWidget*) { return QString(); });
    BoxAnswerer boxes(QMessageBox::Ok);
    QTest::mouseClick(p.Button("ExportEmlButton"), Qt::LeftButton);
    QCOMPARE(boxes.Texts(), QStringList{});
    QVERIFY(QDir(folder.path()).isEmpty());
  }
};

namespace {
// A file-scope object whose construction enters the class in the test registry.
const RegisterTest<MainWindowLookBeforeSendTest> registered;
}

}  // namespace campaign::testing

#include "MainWindowLookBeforeSendTest.moc"
