// What the window shows of a run through its end or its pause: the bar,
// the pause button's words for a screen reader, the pause while the rows
// in flight finish.
#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include "BoxAnswerer.h"
#include "FakeSmtpServer.h"
#include "RowScripts.h"
#include "RunWait.h"
#include "SmtpScript.h"
#include "TestRegistry.h"
#include "WindowProgram.h"
#include "app/MainWindow.h"
#include "app/campaign/CampaignSender.h"
#include "app/campaign/ContentPanel.h"
#include "app/recipients/SendLogView.h"
#include "platform/System.h"

namespace campaign::testing {

// Checks what the window shows as a run ends or pauses: the progress bar, the pause button's text
// and accessible name, the status line, and the elapsed clock.
class MainWindowRunProgressTest : public QObject {
  Q_OBJECT

 private slots:
  void TheWindowSaysWhereTheRunStands_data() {
    QTest::addColumn<bool>("pause");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("button");
    // Run to the end, both rows are delivered, so the bar reaches 2 and the button still offers
    // 暂停.
    QTest::newRow("to the end") << false << 2 << QStringLiteral("暂停");
    // Paused during the first row, only that row finishes, so the bar stands at 1 and the button
    // offers 继续.
    QTest::newRow("paused on the first row") << true << 1 << QStringLiteral("继续");
  }
  void TheWindowSaysWhereTheRunStands() {
    QFETCH(bool, pause);
    QFETCH(int, progress);
    QFETCH(QString, button);
    support::SmtpScript slow;
    // The 400 ms stall keeps row a in flight long enough for the pause click to land while it is
    // still being sent.
    Quit(Deliver(Greet(slow.Stall(std::chrono::milliseconds(400))), "a@x.cn"));
    // Paused, the second row never starts.
    support::FakeSmtpServer server(pause ? std::vector<support::SmtpScript>{slow}
                                         : std::vector<support::SmtpScript>{slow, Delivered("b@x.cn")});
    WindowProgram p;
    app::TfrmMain& w = p.Window();
    w.Sender().SetTimeLimits(5000, 5000);
    const app::SettingsFields& f = w.Settings();
    f.smtp->setText(QStringLiteral("127.0.0.1"));
    f.port->setValue(server.Port());
    f.email->setText(QStringLiteral("me@x.cn"));
    f.heloName->setText(QStringLiteral("tester"));
    for (const char* address : {"a@x.cn", "b@x.cn"}) {
      w.Recipients().Append("n", address);
      w.Recipients().SetChecked(w.Recipients().Count() - 1, true);
    }
    QToolButton* pauseButton = w.Content().PauseButton();
    QString whilePausing;
    bool runningWhilePausing = false;
    // Pauses only on the first RowShown. A non-empty whilePausing marks the pause as done, so
    // later rows do nothing here.
    QObject::connect(&w.Sender(), &CampaignSender::RowShown, &w, [&] {
      if (!pause || !whilePausing.isEmpty()) return;
      pauseButton->click();
      // Read right after the click: the status says 正在暂停… and the run is still going while the row
      // in flight finishes.
      whilePausing = w.Content().StatusLabel()->text();
      runningWhilePausing = w.Sender().Running();
    });

    support::BoxAnswerer boxes(QMessageBox::Yes);
    // BoxAnswerer answers Yes to the question asked before sending, and the run then starts.
    w.SendToCheckedRecipients();
    // Returns once the run has stopped, whether it ended or was paused.
    WaitForRunEnd(w.Sender());

    if (pause) {
      QCOMPARE(whilePausing, QStringLiteral("正在暂停…"));
      QVERIFY(runningWhilePausing);
    }
    // The maximum is the whole campaign's two rows even when the run paused after one.
    QCOMPARE(w.Content().Progress()->maximum(), 2);
    QCOMPARE(w.Content().Progress()->value(), progress);
    QCOMPARE(pauseButton->text(), button);
    // The accessible name must follow the text, so a screen reader announces the same word the
    // button shows.
    QCOMPARE(pauseButton->accessibleName(), button);
    QVERIFY(server.Finish());
  }

  // The elapsed time goes on while the first message waits for a slow
  // server: no row has finished, yet the clock moves.
  void TheClockRunsWhileTheFirstRowWaits() {
    support::SmtpScript slow;
    // Silent after the greeting: a silent greeting would be probed for TLS.
    Quit(Deliver(Greet(slow).Stall(std::chrono::milliseconds(2600)), "a@x.cn"));
    support::FakeSmtpServer server({slow});
    WindowProgram p;
    app::TfrmMain& w = p.Window();
    PointAt(w, server.Port(), {"a@x.cn"});
    support::BoxAnswerer boxes(QMessageBox::Yes);
    w.SendToCheckedRecipients();
    QLabel* elapsed = w.Content().ElapsedLabel();
    // Each tick is awaited for up to 1800 ms, so both 00:00:01 and 00:00:02 must appear well
    // before the stall ends.
    QTRY_COMPARE_WITH_TIMEOUT(elapsed->text(), QStringLiteral("已用时间：00:00:01"), 1800);
    QTRY_COMPARE_WITH_TIMEOUT(elapsed->text(), QStringLiteral("已用时间：00:00:02"), 1800);
    QVERIFY(w.Sender().Running());
    // No success line yet proves the clock moved while no row had finished.
    QVERIFY(w.SuccessList().Lines().empty());
    WaitForRunEnd(w.Sender());
    QVERIFY(server.Finish());
  }

  // 继续 goes on with the campaign: its count, bar and summary are the
  // whole campaign's, not those of the rows the pause left.
  void ContinueCountsOnFromWhereThePauseLeft() {
    support::SmtpScript slow;
    Quit(Deliver(Greet(slow.Stall(std::chrono::milliseconds(300))), "a@x.cn"));
    support::FakeSmtpServer server({slow, Delivered("b@x.cn"), Delivered("c@x.cn")});
    WindowProgram p;
    app::TfrmMain& w = p.Window();
    PointAt(w, server.Port(), {"a@x.cn", "b@x.cn", "c@x.cn"});
    QStringList statuses;
    bool paused = false;
    // Records the status for every row across both runs, but clicks pause only once, during row a.
    QObject::connect(&w.Sender(), &CampaignSender::RowShown, &w, [&] {
      statuses << w.Content().StatusLabel()->text();
      if (!paused) w.Content().PauseButton()->click();
      paused = true;
    });
    support::BoxAnswerer boxes(QMessageBox::Yes);
    w.SendToCheckedRecipients();
    WaitForRunEnd(w.Sender());
    // The pause left one row done before the run stopped.
    QCOMPARE(w.Content().Progress()->value(), 1);
    // The same button now reads 继续; clicking it continues the campaign.
    w.Content().PauseButton()->click();  // 继续
    WaitForRunEnd(w.Sender());

    // 2 / 3 and 3 / 3 show the continued run counting against the campaign's three rows, not
    // against the two rows that remained.
    QCOMPARE(statuses, (QStringList{QStringLiteral("正在发送邮件:a@x.cn, [1 / 3 封]"),
                                    QStringLiteral("正在发送邮件:b@x.cn, [2 / 3 封]"),
                                    QStringLiteral("正在发送邮件:c@x.cn, [3 / 3 封]")}));
    QCOMPARE(w.Content().Progress()->maximum(), 3);
    QCOMPARE(w.Content().Progress()->value(), 3);
    // The summary counts all three successes, including the one sent before the pause.
    QCOMPARE(w.Content().StatusLabel()->text(), QStringLiteral("邮件发送完毕！成功 3，失败 0，未知 0，跳过 0 个退订或退信地址"));
    QVERIFY(server.Finish());
  }

  // Rows listed, none ticked: the box says why nothing goes and offers the
  // whole list, which is sent once the user confirms.
  void NothingTickedOffersTheWholeList_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("sendToAll");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("sent");
    // With no rows, the box shows neither the hint nor the send-to-all button.
    QTest::newRow("an empty list") << 0 << false << false << 0;
    // With rows, the user presses OK only, so nothing is sent.
    QTest::newRow("OK only") << 2 << false << false << 0;
    // The user chooses to send to all but answers 否 to the question, so nothing is sent.
    QTest::newRow("all, then no") << 2 << true << false << 0;
    // Only sending to all and confirming with 是 delivers both rows.
    QTest::newRow("all, then yes") << 2 << true << true << 2;
  }
  void NothingTickedOffersTheWholeList() {
    QFETCH(int, rows);
    QFETCH(bool, sendToAll);
    QFETCH(bool, confirm);
    QFETCH(int, sent);
    std::vector<support::SmtpScript> scripts;
    // The server gets scripts only when mail is expected; otherwise it has none to play.
    if (sent > 0) scripts = {Delivered("a@x.cn"), Delivered("b@x.cn")};
    support::FakeSmtpServer server(scripts);
    WindowProgram p;
    app::TfrmMain& w = p.Window();
    PointAt(w, server.Port(), {});
    for (int row = 0; row < rows; ++row) w.Recipients().Append("n", row == 0 ? "a@x.cn" : "b@x.cn");

    // The first box is the one about the ticks; a box with 是 and 否 is the
    // question before sending.
    QString text;
    QString second;
    QString offer;
    QStringList questions;
    QPointer<QMessageBox> answered;
    // Polls for the active modal every 5 ms. The QPointer answered skips a box already handled and
    // clears itself once that box is deleted.
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, &answering, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box == answered) return;
      answered = box;
      // A box with a Yes button is the question before sending. Any other box is the one about
      // ticks.
      if (box->button(QMessageBox::Yes) != nullptr) {
        questions << box->text();
        box->button(confirm ? QMessageBox::Yes : QMessageBox::No)->click();
        return;
      }
      text = box->text();
      second = box->informativeText();
      auto* all = box->findChild<QAbstractButton*>(QStringLiteral("SendToAllButton"));
      // The send-to-all button exists only when the list has rows, so offer stays empty otherwise.
      if (all != nullptr) offer = all->text();
      if (sendToAll && all != nullptr) {
        all->click();
      } else {
        box->button(QMessageBox::Ok)->click();
      }
    });
    answering.start(5);
    w.SendToCheckedRecipients();
    WaitForRunEnd(w.Sender());
    // Stopped only after the run has ended, so no box that comes late goes unanswered.
    answering.stop();

    QCOMPARE(text, QStringLiteral("未指定收件人!"));
    QCOMPARE(second, rows > 0 ? QStringLiteral("请勾选要发送的地址（可点 全选）") : QString());
    QCOMPARE(offer, rows > 0 ? QStringLiteral("发送给全部 %1 个地址").arg(rows) : QString());
    // One question before sending, naming how many get the mail.
    QCOMPARE(questions, sendToAll ? QStringList{QStringLiteral("是否现在发送邮件给列表中全部 2 个地址?")}
                                             : QStringList{});
    // One success line per delivered row: 2 when the user sent to all and confirmed, 0 otherwise.
    QCOMPARE(static_cast<int>(w.SuccessList().Lines().size()), sent);
    QVERIFY(server.Finish());
  }

 private:
  // Shared set-up: time limits, server address and port, sender address, HELO name, and one
  // checked row per given address.
  static void PointAt(app::TfrmMain& w, int port, std::initializer_list<const char*> ticked) {
    w.Sender().SetTimeLimits(5000, 5000);
    const app::SettingsFields& f = w.Settings();
    f.smtp->setText(QStringLiteral("127.0.0.1"));
    f.port->setValue(port);
    f.email->setText(QStringLiteral("me@x.cn"));
    f.heloName->setText(QStringLiteral("tester"));
    for (const char* address : ticked) {
      w.Recipients().Append("n", address);
      w.Recipients().SetChecked(w.Recipients().Count() - 1, true);
    }
  }
};

const RegisterTest<MainWindowRunProgressTest> registerRunProgress;

}  // namespace campaign::testing

#include "MainWindowRunProgressTest.moc"
