/*
 * Drives the campaign sender through a test window against scripted SMTP servers, then checks what
 * the user sees and what each server received. Each test builds a SenderWindow, queues one server
 * script per expected connection, answers message boxes ahead of time with BoxAnswerer, and runs
 * the campaign to its end with SendAndWait. Rows are traced by their status pictures, their result
 * text and the success and fail logs. init clears the suppression list so one test's refusals
 * cannot skip rows in the next, and EndServer lets each server finish before its recorded commands
 * are read.
 */
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <string>

#include "BoxAnswerer.h"
#include "FakeSmtpServer.h"
#include "RowObserver.h"
#include "SenderWindow.h"
#include "SilentServer.h"
#include "RowScripts.h"
#include "Gbk.h"
#include "TestRegistry.h"
#include "campaign/SuppressionList.h"
#include "platform/System.h"
#include "platform/qt/TextBoundary.h"
#include "recipients/RecipientItem.h"

namespace campaign::testing {

using support::BoxAnswerer;
using support::SilentServer;

namespace {

using std::chrono::milliseconds;

using support::Gbk;

// Copies the log's lines into a QStringList so they can be compared with QCOMPARE and printed when
// the comparison fails.
QStringList LogLines(const recipients::SendLogView* log) {
  QStringList lines;
  for (const std::string& line : log->Lines()) lines << platform::qt::ToQString(line);
  return lines;
}

// Collects each row's status picture in row order; the tests read 0 as queued or reset, 1 as sent,
// 2 as failed or unchecked, and 3 as in flight.
QList<int> Pictures(const recipients::TRecipientList& list) {
  QList<int> pictures;
  for (const recipients::TRecipientItem& row : list.Rows()) pictures << row.statusImage;
  return pictures;
}

// The selection model lists rows in the order they were selected, so they are sorted to make
// comparisons independent of that order.
QList<int> SelectedRows(const QTreeView* view) {
  QList<int> rows;
  for (const QModelIndex& index : view->selectionModel()->selectedRows()) rows << index.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Lets the server end: every run closes its own connections.
void EndServer(SenderWindow&, support::FakeSmtpServer& server) { QVERIFY(server.Finish()); }

}  // namespace

// One private slot per scenario: a run with nothing checked, a declined confirmation, suppressed
// rows, a full run, acting on the window between rows, scrolling, a failed QUIT, line breaks in
// addresses, silent servers and the default time limits.
class CampaignSenderTest : public QObject {
  Q_OBJECT

 private slots:
  // A row one test's server refused as unknown would be skipped by the
  // next test's run: every test starts with nobody on the list.
  void init() {
    // The list file and its -wal and -shm companions are all removed, so no leftover entry
    // survives into the next test.
    const QString list = SuppressionList::DefaultPath();
    for (const QString& file : {list, list + QStringLiteral("-wal"), list + QStringLiteral("-shm")}) QFile::remove(file);
  }

  // No row is checked, so the run stops at the first message box and leaves the pictures, logs,
  // status text and progress maximum as they were; only the selection is cleared.
  void NoCheckedRowIsToldAndChangesOnlySelection() {
    SenderWindow w;
    w.AddRow("a", "a@x.cn", false, 1);
    w.AddRow("b", "b@x.cn", false, 2);
    w.successList->AppendLine("earlier<|>e@x.cn");
    w.view->selectAll();
    w.content->StatusLabel()->setText(QStringLiteral("before"));

    // Answering Ok closes the warning; the test then checks that it was the only box shown and
    // that Ok was its only button.
    BoxAnswerer boxes(QMessageBox::Ok);
    w.SendAndWait();

    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("未指定收件人!")});
    QCOMPARE(boxes.Boxes().front().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(SelectedRows(w.view), QList<int>{});
    // Pictures stay {1, 2} here, unlike a declined confirmation, which resets the checked rows to
    // 0.
    QCOMPARE(Pictures(w.list), (QList<int>{1, 2}));
    QCOMPARE(LogLines(w.successList), QStringList{QStringLiteral("earlier<|>e@x.cn")});
    QCOMPARE(w.content->StatusLabel()->text(), QStringLiteral("before"));
    QCOMPARE(w.content->Progress()->maximum(), 100);
  }

  // Declining at the confirmation still resets the checked rows: rows a and c go to picture 0 and
  // unchecked b keeps 2, giving {0, 2, 0}. Nothing connects, so a closed port is enough.
  void DeclinedConfirmationOnlyQueuesTheCheckedRows() {
    SenderWindow w;
    w.PointAt(SilentServer::ClosedPort());
    w.AddRow("a", "a@x.cn", true, 1);
    w.AddRow("b", "b@x.cn", false, 2);
    w.AddRow("c", "c@x.cn", true, 2);
    w.failList->AppendLine("earlier<|>e@x.cn");
    w.view->selectAll();

    BoxAnswerer boxes(QMessageBox::No);
    w.SendAndWait();

    QCOMPARE(boxes.Boxes().size(), 1);
    const BoxAnswerer::Seen& box = boxes.Boxes().front();
    QCOMPARE(box.caption, QStringLiteral("确认"));
    QCOMPARE(box.text, QStringLiteral("是否现在发送邮件?"));
    QCOMPARE(box.icon, QMessageBox::Question);
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    // No is the default button, so pressing Enter does not start sending.
    QCOMPARE(box.defaultButton, QMessageBox::No);
    QCOMPARE(Pictures(w.list), (QList<int>{0, 2, 0}));
    QCOMPARE(SelectedRows(w.view), QList<int>{});
    QCOMPARE(LogLines(w.failList), QStringList{QStringLiteral("earlier<|>e@x.cn")});
    QCOMPARE(w.content->Progress()->maximum(), 100);
    // Selection mode must come back as ExtendedSelection even though nothing was sent.
    QCOMPARE(w.view->selectionMode(), QAbstractItemView::ExtendedSelection);
  }

  // A checked row on the list of addresses that get no more mail is not
  // sent; its row says why and the status line counts it.
  void SuppressedRowIsSkippedAndSaidSo() {
    {
      // The inner scope destroys this list before the window opens its own copy of the same file.
      SuppressionList list(SuppressionList::DefaultPath());
      list.Add("b@X.CN", SuppressionKind::Unsubscribed, "<u@x.cn>");
    }
    // Only two scripts, for a and c; if b were sent, it would use up c's script.
    support::FakeSmtpServer server({Delivered("a@x.cn"), Delivered("c@x.cn")});
    SenderWindow w;
    w.PointAt(server.Port());
    w.settings.email->setText(QStringLiteral("me@x.cn"));
    w.content->SubjectEdit()->setText(QStringLiteral("通知"));
    w.content->BodyMemo()->setPlainText(QStringLiteral("Hi <%mail%>"));
    w.AddRow(Gbk("甲"), "a@x.cn", true);
    w.AddRow(Gbk("乙"), "b@x.cn", true);
    w.AddRow(Gbk("丙"), "c@x.cn", true);
    BoxAnswerer boxes(QMessageBox::Yes);
    w.SendAndWait();

    // The status line counts 2 sent, 0 failed, 0 unknown and 1 skipped.
    QCOMPARE(w.content->StatusLabel()->text(), QStringLiteral("邮件发送完毕！成功 2，失败 0，未知 0，跳过 1 个退订或退信地址"));
    QCOMPARE(w.list.Row(1).result, QStringLiteral("已退订").toStdString());
    QCOMPARE(w.list.Row(2).result, QStringLiteral("已发送").toStdString());
    // A skipped row is not a failure, so it is not written to the fail log.
    QVERIFY(LogLines(w.failList).isEmpty());
    EndServer(w, server);
    // Two accepted connections show that the suppressed row never reached the server.
    QCOMPARE(server.Accepted(), std::size_t(2));
  }

  // Four rows, three checked; the server refuses the second checked one.
  // Nobody logs in, yet every message names the sender.
  void SendsEveryCheckedRowAndShowsEachInTurn() {
    // The address holds %d and %s; it must come through unchanged in the status text, the success
    // log and RCPT TO.
    support::FakeSmtpServer server({Delivered("a%d%s@x.cn"), Refused("b@x.cn"), Delivered("c@x.cn")});
    SenderWindow w;
    w.PointAt(server.Port());
    w.settings.email->setText(QStringLiteral("me@x.cn"));
    w.settings.name->setText(QStringLiteral("发件人"));
    w.content->SubjectEdit()->setText(QStringLiteral("通知"));
    w.content->BodyMemo()->setPlainText(QStringLiteral("Hi <%mail%>\nbye"));
    w.AddRow(Gbk("甲"), "a%d%s@x.cn", true, 2);
    w.AddRow(Gbk("乙"), "skip@x.cn", false, 2);
    w.AddRow(Gbk("丙"), "b@x.cn", true, 1);
    w.AddRow(Gbk("丁"), "c@x.cn", true);
    w.successList->AppendLine("earlier<|>e@x.cn");
    // Lines already in both logs must be replaced by this run's results, not kept ahead of them.
    w.failList->AppendLine("earlier<|>f@x.cn");
    // Start, the three rows, the end.
    w.SetClockReadings({milliseconds(1000), milliseconds(1000), milliseconds(5000), milliseconds(11'000),
                        milliseconds(13'500)});

    // RowObserver takes a Snapshot as each row starts; onRow runs for every snapshot, so
    // importEnabled gets one entry per sent row.
    RowObserver observer(w.sender.get(), w.content, &w.list, w.view, w.commands);
    QList<bool> importEnabled;
    observer.onRow = [&](const RowObserver::Snapshot&) { importEnabled << w.importButton->isEnabled(); };
    BoxAnswerer boxes(QMessageBox::Yes);
    w.SendAndWait();

    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("是否现在发送邮件?")});
    QCOMPARE(observer.StatusTexts(), (QStringList{QStringLiteral("正在发送邮件:a%d%s@x.cn, [1 / 3 封]"),
                                                  QStringLiteral("正在发送邮件:b@x.cn, [2 / 3 封]"),
                                                  QStringLiteral("正在发送邮件:c@x.cn, [3 / 3 封]")}));
    const std::vector<RowObserver::Snapshot>& rows = observer.Rows();
    // Row 1 is unchecked and keeps picture 2; the row in flight shows 3, queued rows 0, and
    // finished rows 1 or 2.
    const QList<QList<int>> pictures{{3, 2, 0, 0}, {1, 2, 3, 0}, {1, 2, 2, 3}};
    // Elapsed is measured from the first reading of 1000 ms: readings 1000, 5000 and 11000 give 0,
    // 4 and 10 seconds.
    const QStringList elapsed{QStringLiteral("已用时间：00:00:00"), QStringLiteral("已用时间：00:00:04"),
                              QStringLiteral("已用时间：00:00:10")};
    // These values match time per finished row times rows left: nothing finished yet gives dashes,
    // 4 s for one row with two left gives 8, and 10 s for two rows with one left gives 5.
    const QStringList remaining{QStringLiteral("剩余时间：--:--:--"), QStringLiteral("剩余时间：00:00:08"),
                                QStringLiteral("剩余时间：00:00:05")};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(rows[i].progress, i + 1);
      QCOMPARE(rows[i].progressMaximum, 3);
      QCOMPARE(rows[i].pictures, pictures[i]);
      // The unchecked row 1 is never selected, so the selection goes 0, 2, 3.
      QCOMPARE(rows[i].selectedRows, QList<int>{i == 0 ? 0 : i + 1});
      QCOMPARE(rows[i].elapsed, elapsed[i]);
      QCOMPARE(rows[i].remaining, remaining[i]);
      QVERIFY(!rows[i].sendEnabled);
      QVERIFY(!rows[i].editingEnabled);
    }
    QCOMPARE(importEnabled, (QList<bool>{false, false, false}));

    QCOMPARE(Pictures(w.list), (QList<int>{1, 2, 2, 1}));
    QCOMPARE(LogLines(w.successList),
             (QStringList{QStringLiteral("甲<|>a%d%s@x.cn"), QStringLiteral("丁<|>c@x.cn")}));
    QCOMPARE(LogLines(w.failList), QStringList{QStringLiteral("丙<|>b@x.cn")});
    QCOMPARE(w.content->Progress()->value(), 3);
    QCOMPARE(w.content->Progress()->maximum(), 3);
    // The summary names the most common failure reason and how many rows it hit.
    QCOMPARE(w.content->StatusLabel()->text(),
             QStringLiteral("发送完毕：成功 2，失败 1，未知 0，跳过 0 个退订或退信地址。主要原因：收件人被拒绝 (550 5.1.1) 1 封"));
    QCOMPARE(w.list.Row(2).result, QStringLiteral("收件人被拒绝 (550 5.1.1)：no such user").toStdString());
    QCOMPARE(w.list.Row(0).result, QStringLiteral("已发送").toStdString());
    // The last reading, 13500, is 12.5 s after the start and is shown as 00:00:12.
    QCOMPARE(w.content->ElapsedLabel()->text(), QStringLiteral("已用时间：00:00:12"));
    QCOMPARE(w.content->RemainingLabel()->text(), QStringLiteral("剩余时间：00:00:00"));
    QCOMPARE(w.view->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(SelectedRows(w.view), QList<int>{3});
    QVERIFY(w.content->SendButton()->isEnabled());
    QVERIFY(w.commands->EditingEnabled());
    QVERIFY(w.importButton->isEnabled());

    EndServer(w, server);
    QCOMPARE(server.Accepted(), std::size_t(3));
    // No user is set, so no AUTH appears; the refused row ends with QUIT and never reaches DATA.
    QCOMPARE(CommandLines(server.Received(0)),
             (Latin1({"EHLO tester", "RSET", "MAIL FROM:<me@x.cn>", "RCPT TO:<a%d%s@x.cn>", "DATA", "QUIT"})));
    QCOMPARE(CommandLines(server.Received(1)),
             (Latin1({"EHLO tester", "RSET", "MAIL FROM:<me@x.cn>", "RCPT TO:<b@x.cn>", "QUIT"})));
    QCOMPARE(CommandLines(server.Received(2)),
             (Latin1({"EHLO tester", "RSET", "MAIL FROM:<me@x.cn>", "RCPT TO:<c@x.cn>", "DATA", "QUIT"})));
    // The header begins right after DATA: a leading break lets every line
    // be looked for with the breaks around it.
    const QByteArray first = "\r\n" + MessageText(server.Received(0));
    // The expected encoded name comes from the sender name 发件人, and the address comes from the
    // settings.
    QVERIFY2(first.contains("\r\nFrom: =?GB2312?B?t6K8/sjL?= <me@x.cn>\r\n"), first.constData());
    // The row's name 甲, encoded as the other headers are.
    QVERIFY2(first.contains("\r\nTo: =?GB2312?B?vNc=?= <a%d%s@x.cn>\r\n"), first.constData());
    QVERIFY2(first.contains("\r\nSubject: =?GB2312?B?zajWqg==?=\r\n"), first.constData());
    // The HTML part, after its own header.
    QVERIFY2(first.contains("\r\n\r\nHi a%d%s@x.cn\r\nbye\r\n"), first.constData());
    QVERIFY(MessageText(server.Received(2)).contains("\r\n\r\nHi c@x.cn\r\nbye\r\n"));
  }

  // Between rows the user can act on the window, but nothing that starts a
  // second campaign or changes the rows; edited settings count from the
  // next row on.
  void BetweenRowsTheRowsStayPut() {
    // The first row waits long enough for the window to act while it is in flight.
    support::SmtpScript slow;
    // The 400 ms stall holds the first row in flight so onRow can act on the window while it is
    // being sent.
    Quit(Deliver(Greet(slow.Stall(milliseconds(400))), "a@x.cn", "first@x.cn"));
    support::SmtpScript second;
    Quit(Deliver(Greet(second), "b@x.cn", "second@x.cn"));
    support::FakeSmtpServer server({slow, second});
    SenderWindow w;
    w.PointAt(server.Port());
    w.settings.email->setText(QStringLiteral("first@x.cn"));
    w.content->BodyMemo()->setPlainText(QStringLiteral("first body"));
    w.AddRow("a", "a@x.cn", true);
    w.AddRow("b", "b@x.cn", true);
    QLabel* status = w.content->StatusLabel();
    const QSize statusMinimum = status->minimumSize();
    const QSize statusMaximum = status->maximumSize();
    // A button that starts out disabled must stay disabled after the run, so the run has to put
    // back each widget's own state rather than enable them all.
    auto* keptOff = new QToolButton(&w.window);
    keptOff->setEnabled(false);
    w.sender->SetRowChangers({w.importButton, keptOff});

    BoxAnswerer boxes(QMessageBox::Yes);
    RowObserver observer(w.sender.get(), w.content, &w.list, w.view, w.commands);
    observer.onRow = [&](const RowObserver::Snapshot& shot) {
      // Acts only on the first row's snapshot; the second row is where the edited settings must
      // show up.
      if (shot.progress == 2) return;
      w.settings.email->setText(QStringLiteral("second@x.cn"));
      w.content->BodyMemo()->setPlainText(QStringLiteral("second body"));
      w.view->selectAll();
      // Starting again directly and through the button while the run is going must not start a
      // second campaign; only one confirmation box is expected.
      w.sender->SendToCheckedRecipients();
      w.content->SendButton()->click();
      // Delete and import during the run must leave both rows in place, so Count stays 2.
      w.commands->Delete();
      w.importButton->click();
    };
    w.SendAndWait();

    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("是否现在发送邮件?")});
    QCOMPARE(observer.Rows().size(), std::size_t(2));
    QCOMPARE(w.list.Count(), 2);
    QCOMPARE(Pictures(w.list), (QList<int>{1, 1}));
    QVERIFY(!w.sender->Running());
    QVERIFY(w.importButton->isEnabled());
    QVERIFY(!keptOff->isEnabled());
    // What the run held for its own ends is given back.
    QCOMPARE(status->minimumSize(), statusMinimum);
    QCOMPARE(status->maximumSize(), statusMaximum);
    // Updates must be back on for each widget the run touched.
    for (QWidget* widget : std::initializer_list<QWidget*>{w.view, status, w.content->Progress(), w.successList}) {
      QVERIFY(widget->updatesEnabled());
    }
    EndServer(w, server);
    // The first connection keeps the settings it started with; the second gets the edited sender
    // and body.
    QVERIFY(CommandLines(server.Received(0)).contains(QStringLiteral("MAIL FROM:<first@x.cn>")));
    QVERIFY(MessageText(server.Received(0)).contains("\r\n\r\nfirst body\r\n"));
    QVERIFY(CommandLines(server.Received(1)).contains(QStringLiteral("MAIL FROM:<second@x.cn>")));
    QVERIFY(MessageText(server.Received(1)).contains("\r\n\r\nsecond body\r\n"));
  }

  // Each row in turn is the only selected one and in sight while it is
  // sent, however long the list; the list moves a page at a time, not a
  // row at a time.
  void EveryRowComesIntoView() {
    // Rows 0, 2, 3, 5, ... are checked: 40 of the 60. No sender address is set.
    std::vector<support::SmtpScript> refusals;
    // Rows where row % 3 == 1 get no script because they are unchecked; that leaves 40 scripts for
    // 60 rows.
    for (int row = 0; row < 60; ++row) {
      if (row % 3 == 1) continue;
      support::SmtpScript& s = refusals.emplace_back();
      Quit(RefuseRecipient(Greet(s), "r" + std::to_string(row) + "@x.cn", "550 5.1.1 no such user", ""));
    }
    support::FakeSmtpServer server(refusals);
    SenderWindow w;
    w.PointAt(server.Port());
    for (int row = 0; row < 60; ++row) w.AddRow("n", "r" + std::to_string(row) + "@x.cn", row % 3 != 1);
    // A 200-pixel view holds only a few rows, so the run has to scroll to keep each row in sight.
    w.view->setFixedHeight(200);
    QApplication::processEvents();

    BoxAnswerer boxes(QMessageBox::Yes);
    RowObserver observer(w.sender.get(), w.content, &w.list, w.view, w.commands);
    QList<int> notInSight;
    int scrolls = 0;
    int lastScroll = 0;
    observer.onRow = [&](const RowObserver::Snapshot& shot) {
      // With nothing selected the row is -1; its index is invalid, so the row is recorded as not
      // in sight.
      const int row = shot.selectedRows.value(0, -1);
      const QRect rect = w.view->visualRect(w.list.index(row, 0));
      if (shot.selectedRows.size() != 1 || !rect.intersects(w.view->viewport()->rect())) notInSight << row;
      const int scroll = w.view->verticalScrollBar()->value();
      if (scroll != lastScroll) ++scrolls;
      lastScroll = scroll;
    };
    w.SendAndWait();

    QCOMPARE(observer.Rows().size(), std::size_t(40));
    QCOMPARE(notInSight, QList<int>{});
    const int rowsInSight = w.view->viewport()->height() / w.view->visualRect(w.list.index(0, 0)).height();
    // Moving a page at a time allows at most one scroll per screenful; for example, 8 rows in
    // sight allows at most 60 / 8 + 1 = 8 scrolls, and scrolling one row at a time would go far
    // past that.
    QVERIFY2(scrolls >= 1 && scrolls <= 60 / rowsInSight + 1, qPrintable(QString::number(scrolls)));
    QCOMPARE(SelectedRows(w.view), QList<int>{59});
    EndServer(w, server);
  }

  // The previous row's server does not take its QUIT: the connection is
  // closed anyway and this row is tried, with a fresh login.
  void FailedQuitStillTriesTheRow_data() {
    // The first connection's QUIT either gets an error reply or has its connection closed.
    QTest::addColumn<bool>("dropInsteadOfReply");
    QTest::newRow("QUIT refused") << false;
    QTest::newRow("connection dropped at QUIT") << true;
  }

  void FailedQuitStillTriesTheRow() {
    QFETCH(bool, dropInsteadOfReply);
    const Login login{"user", "secret"};
    support::SmtpScript first;
    // The first script delivers a, waits for QUIT, and then the data row decides what it answers.
    Deliver(Greet(first, login), "a@x.cn").Hear("QUIT");
    if (dropInsteadOfReply) {
      first.Close();
    } else {
      first.Say("500 5.5.1 what?");
    }
    support::FakeSmtpServer server({first, Delivered("b@x.cn", login)});
    SenderWindow w;
    w.PointAt(server.Port());
    w.settings.user->setText(QStringLiteral("user"));
    w.settings.password->setText(QStringLiteral("secret"));
    w.settings.email->setText(QStringLiteral("me@x.cn"));
    w.AddRow("a", "a@x.cn", true);
    w.AddRow("b", "b@x.cn", true);

    BoxAnswerer boxes(QMessageBox::Yes);
    w.SendAndWait();

    QCOMPARE(Pictures(w.list), (QList<int>{1, 1}));
    QCOMPARE(LogLines(w.successList), (QStringList{QStringLiteral("a<|>a@x.cn"), QStringLiteral("b<|>b@x.cn")}));
    QVERIFY(LogLines(w.failList).isEmpty());
    EndServer(w, server);
    // The second row needs a new connection, so it greets and logs in again before RSET.
    QCOMPARE(CommandLines(server.Received(1)),
             (Latin1({"EHLO tester", "AUTH LOGIN", "dXNlcg==", "c2VjcmV0", "RSET", "MAIL FROM:<me@x.cn>",
                          "RCPT TO:<b@x.cn>", "DATA", "QUIT"})));
  }

  // An address from a database field may hold a line break; sent on, it
  // would smuggle a command of its own to the server.
  void AddressWithLineBreakFails_data() {
    QTest::addColumn<QByteArray>("address");
    // CR LF, LF alone and CR alone must each be caught.
    QTest::newRow("CR LF") << QByteArray("a@x.cn\r\nRCPT TO:<evil@x.cn>");
    QTest::newRow("LF") << QByteArray("a@x.cn\nRCPT TO:<evil@x.cn>");
    QTest::newRow("CR") << QByteArray("a@x.cn\rRCPT TO:<evil@x.cn>");
  }

  void AddressWithLineBreakFails() {
    QFETCH(QByteArray, address);
    support::SmtpScript broken;
    // The row's connection gets only a greeting and QUIT: the bad address must fail before MAIL
    // FROM is sent.
    Quit(Greet(broken));
    support::FakeSmtpServer server({broken, Delivered("b@x.cn")});
    SenderWindow w;
    w.PointAt(server.Port());
    w.settings.email->setText(QStringLiteral("me@x.cn"));
    w.AddRow("a", address.toStdString(), true);
    w.AddRow("b", "b@x.cn", true);

    BoxAnswerer boxes(QMessageBox::Yes);
    w.SendAndWait();

    QCOMPARE(Pictures(w.list), (QList<int>{2, 1}));
    // The fail log is compared as raw strings so that the line break kept in the address is
    // checked byte for byte.
    QCOMPARE(w.failList->Lines(), std::vector<std::string>{"a<|>" + address.toStdString()});
    QCOMPARE(LogLines(w.successList), QStringList{QStringLiteral("b<|>b@x.cn")});
    EndServer(w, server);
    QCOMPARE(CommandLines(server.Received(0)), (Latin1({"EHLO tester", "QUIT"})));
    // The next row's connection must not carry the text that came after the break.
    QVERIFY(!Bytes(server.Received(1)).contains("evil"));
  }

  // A server that stops answering holds the first row only up to the
  // limits; the run then ends with the reason instead of failing every
  // row alike, and leaves the rows for a later 继续.
  void UnansweringServerFailsEveryRowWithinTheLimits_data() {
    QTest::addColumn<bool>("answersConnects");
    QTest::newRow("connect never answered") << false;
    QTest::newRow("greeting never comes") << true;
  }

  void UnansweringServerFailsEveryRowWithinTheLimits() {
    QFETCH(bool, answersConnects);
    // One case never accepts the connect and the other accepts it but never greets.
    SilentServer silent(answersConnects ? SilentServer::Kind::AnsweringConnects
                                        : SilentServer::Kind::NotAnsweringConnects);
    SenderWindow w;
    w.PointAt(silent.Port());
    constexpr int kLimitMs = 200;
    // Short limits keep the test quick; the same 200 ms applies to the connect and to each reply.
    w.sender->SetTimeLimits(kLimitMs, kLimitMs);
    for (const char* address : {"a@x.cn", "b@x.cn", "c@x.cn"}) w.AddRow("n", address, true);

    BoxAnswerer boxes(QMessageBox::Yes);
    RowObserver observer(w.sender.get(), w.content, &w.list, w.view, w.commands);
    QElapsedTimer timer;
    timer.start();
    w.SendAndWait();
    const qint64 took = timer.elapsed();

    // Every picture stays 0 and both logs stay empty: no row is marked as failed, so all of them
    // can be tried again.
    QCOMPARE(Pictures(w.list), (QList<int>{0, 0, 0}));
    QVERIFY(w.failList->Lines().empty());
    QVERIFY(w.successList->Lines().empty());
    QCOMPARE(observer.Rows().size(), std::size_t(1));
    // Two boxes are expected: the confirmation, then the connection error.
    QCOMPARE(boxes.Texts().size(), 2);
    QVERIFY2(boxes.Texts().last().startsWith(QStringLiteral("无法连接SMTP服务器")), qPrintable(boxes.Texts().last()));
    QVERIFY(w.sender->CanContinue());
    QCOMPARE(w.content->PauseButton()->text(), QStringLiteral("继续"));
    // At most a connect and two replies (the greeting and the QUIT that
    // gives up on it); without limits this would not end at all.
    QVERIFY2(took < 3 * kLimitMs + 5000, qPrintable(QString::number(took)));
  }

  void LimitsAreSetOnTheClient() {
    // Built from empty parts, only to read its settings.
    CampaignSender sender{CampaignParts{}};
    QCOMPARE(sender.SettingsSnapshot().connectLimitMs, CampaignSender::kConnectLimitMs);
    QCOMPARE(sender.SettingsSnapshot().readLimitMs, CampaignSender::kReadLimitMs);
    sender.SetTimeLimits(1000, 2000);
    QCOMPARE(sender.SettingsSnapshot().connectLimitMs, 1000);
    QCOMPARE(sender.SettingsSnapshot().readLimitMs, 2000);
    // The defaults must fall between 10 and 90 seconds.
    QVERIFY(CampaignSender::kConnectLimitMs >= 10000 && CampaignSender::kConnectLimitMs <= 90000);
    QVERIFY(CampaignSender::kReadLimitMs >= 10000 && CampaignSender::kReadLimitMs <= 90000);
  }
};

namespace {
// The static object registers the test class with TestRegistry when the program starts.
const RegisterTest<CampaignSenderTest> registered;
}

}  // namespace campaign::testing

#include "CampaignSenderTest.moc"

