/*
 * Runs campaigns against a local aiosmtpd server that refuses one address and checks the history
 * tab that lists them. One run comes from the command-line sender in a child process and one from
 * the main window. Both write to RunJournal::DefaultPath(), so the tab shows both runs, newest
 * first, with totals, rows, charts, HTML and PDF reports, and a resend of the failed rows. A
 * second test fills a history database with 300000 rows and checks that the rows model loads them
 * a page at a time.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <string>

#include "AiosmtpdServer.h"
#include "BoxAnswerer.h"
#include "TestRegistry.h"
#include "WindowProgram.h"
#include "app/MainWindow.h"
#include "app/campaign/CampaignSender.h"
#include "app/campaign/ContentPanel.h"
#include "app/history/HistoryTab.h"
#include "app/history/RunRowsModel.h"
#include "campaign/RunHistory.h"
#include "campaign/RunJournal.h"
#include "platform/IniFile.h"
#include "platform/SecretProtector.h"
#include "platform/System.h"

namespace campaign::testing {

namespace {

// Returns empty bytes when the file cannot be opened, so a missing report fails the later contains
// or startsWith checks.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// bulkmail-send in its own process, with a Setup.ini as the window writes
// it and the journal (and so the history) in the user's data folder.
int RunCommandLine(const QTemporaryDir& work, int port, const QByteArray& list) {
  // Returns -1 when a file cannot be opened or the child runs longer than 60 seconds; otherwise it
  // returns the child's exit code.
  const QString setup = work.filePath(QStringLiteral("Setup.ini"));
  const std::string setupPath = QFile::encodeName(setup).toStdString();
  // The password is stored through SecretProtector::Protect, and the keys go into the SETUP
  // section one by one.
  const std::pair<const char*, std::string> keys[] = {{"SMTP", "127.0.0.1"},
                                                      {"USRNME", "zs"},
                                                      {"USRPWD", platform::SecretProtector::Protect("pw")},
                                                      {"EMAIL", "zs@x.cn"},
                                                      {"PORT", std::to_string(port)},
                                                      {"HELONAME", "tester"}};
  for (const auto& [key, value] : keys) platform::IniFile::WriteString(setupPath, "SETUP", key, value);
  QFile listFile(work.filePath(QStringLiteral("list.txt")));
  QFile body(work.filePath(QStringLiteral("body.html")));
  if (!listFile.open(QIODevice::WriteOnly) || !body.open(QIODevice::WriteOnly)) return -1;
  listFile.write(list);
  // The body holds the <%mail%> field, so each message names its own recipient.
  body.write("<p>hello <%mail%></p>\r\n");
  listFile.close();
  body.close();
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The child runs under the zh_CN.UTF-8 locale regardless of the test's own environment.
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.UTF-8"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(BULKMAIL_SEND),
                {QStringLiteral("--settings"), setup, QStringLiteral("--list"), listFile.fileName(),
                 QStringLiteral("--body"), body.fileName(), QStringLiteral("--subject"), QStringLiteral("from the command line"),
                 QStringLiteral("--journal"), RunJournal::DefaultPath(), QStringLiteral("--allow-plain-login")});
  if (!process.waitForFinished(60000)) return -1;
  return process.exitCode();
}

}  // namespace

class HistoryTabTest : public QObject {
  Q_OBJECT

 private slots:
  // A run of each face, each with a refused row, in the real window's
  // tab; 重发失败的地址 sends the refused rows again as a new campaign,
  // and the opened run's report comes out as HTML and PDF.
  void BothFacesRunsShowAndFailedRowsGoAgain() {
    AiosmtpdServer server(QStringLiteral("zs"), QStringLiteral("pw"),
                          // A policy refusal: an unknown mailbox would be listed as a hard
                          // bounce by the first run and skipped by the second.
                          {QStringLiteral("--refuse-policy"), QStringLiteral("bad@y.cn")});
    QVERIFY(server.Port() > 0);
    QTemporaryDir work;
    // Two rows, one of them refused: the child exits with 1 and the server stores one message.
    QCOMPARE(RunCommandLine(work, server.Port(), "a@y.cn\r\nbad@y.cn\r\n"), 1);
    QCOMPARE(server.MessageCount(), 1);

    WindowProgram program;
    app::TfrmMain& w = program.Window();
    const app::SettingsFields& fields = w.Settings();
    fields.smtp->setText(QStringLiteral("127.0.0.1"));
    fields.user->setText(QStringLiteral("zs"));
    fields.password->setText(QStringLiteral("pw"));
    fields.email->setText(QStringLiteral("zs@x.cn"));
    w.Settings().port->setValue(server.Port());
    w.Content().SubjectEdit()->setText(QStringLiteral("from the window"));
    w.Content().BodyMemo()->setPlainText(QStringLiteral("hello <%mail%>"));
    recipients::TRecipientList& list = w.Recipients();
    for (const char* address : {"c@y.cn", "bad@y.cn", "d@y.cn"}) {
      list.Append("n", address);
      list.SetChecked(list.Count() - 1, true);
    }
    {
      // The box answerer stays in scope until the run ends, so it answers every question asked
      // while sending.
      support::BoxAnswerer yes(QMessageBox::Yes);
      QTest::mouseClick(w.findChild<QToolButton*>(QStringLiteral("RzToolButton10")), Qt::LeftButton);
      WaitForRunEnd(w.Sender());
    }
    // 3 = 1 message from the command line + 2 from the window.
    QCOMPARE(server.MessageCount(), 3);

    auto* tab = w.findChild<HistoryTab*>(QStringLiteral("HistoryTab"));
    QVERIFY(tab != nullptr);
    auto* pages = w.findChild<QTabWidget*>(QStringLiteral("RzPageControl1"));
    pages->setCurrentWidget(tab);
    QTreeWidget* runs = tab->RunList();
    // Newest first: the window's run is item 0.
    QCOMPARE(runs->topLevelItemCount(), 2);
    QCOMPARE(runs->topLevelItem(0)->text(1), QStringLiteral("from the window"));
    QCOMPARE(runs->topLevelItem(1)->text(1), QStringLiteral("from the command line"));
    // Total, sent, failed of each run as the list shows them.
    QCOMPARE(runs->topLevelItem(0)->text(3) + runs->topLevelItem(0)->text(4) + runs->topLevelItem(0)->text(5),
             QStringLiteral("321"));
    QCOMPARE(runs->topLevelItem(1)->text(3) + runs->topLevelItem(1)->text(4) + runs->topLevelItem(1)->text(5),
             QStringLiteral("211"));

    runs->setCurrentItem(runs->topLevelItem(0));
    RunRowsModel* rows = tab->RowsModel();
    QVERIFY(rows != nullptr);
    QCOMPARE(rows->rowCount(), 3);
    const QModelIndex refused = rows->index(1, RunRowsModel::ColumnResult);
    QCOMPARE(refused.data().toString(), QStringLiteral("失败"));
    QCOMPARE(rows->index(1, RunRowsModel::ColumnAddress).data().toString(), QStringLiteral("bad@y.cn"));
    // The reason keeps the server's 550 reply code.
    QVERIFY2(rows->index(1, RunRowsModel::ColumnReason).data().toString().contains(QStringLiteral("550")),
             qPrintable(rows->index(1, RunRowsModel::ColumnReason).data().toString()));
    QCOMPARE(rows->index(0, RunRowsModel::ColumnResult).data().toString(), QStringLiteral("成功"));
    QCOMPARE(tab->Charts().size(), std::size_t(3));

    const QString html = work.filePath(QStringLiteral("report.html"));
    const QString pdf = work.filePath(QStringLiteral("report.pdf"));
    tab->ExportHtml(html);
    tab->ExportPdf(pdf);
    const QByteArray page = ReadAll(html);
    QVERIFY(page.contains("from the window"));
    QVERIFY(page.contains("bad@y.cn"));
    // The HTML carries its charts inline as base64 PNG data URIs.
    QVERIFY(page.contains("data:image/png;base64,"));
    QVERIFY(ReadAll(pdf).startsWith("%PDF"));

    // A refused recipient failed for good: without "all" nothing goes.
    {
      support::BoxAnswerer ok(QMessageBox::Ok);
      tab->ResendButton()->click();
      // One Ok box, and the recipient list keeps its three rows.
      QCOMPARE(ok.Texts().size(), 1);
    }
    QCOMPARE(list.Count(), 3);
    tab->ResendAllBox()->setChecked(true);
    {
      support::BoxAnswerer yes(QMessageBox::Yes);
      tab->ResendButton()->click();
      WaitForRunEnd(w.Sender());
      // Two questions in order: the warning that the current list will be cleared, then whether to
      // send now.
      QCOMPARE(yes.Texts(), (QStringList{QStringLiteral("此操作将清除当前发送列表的所有地址！是否继续？"),
                                         QStringLiteral("是否现在发送邮件?")}));
    }
    QCOMPARE(list.Count(), 1);
    // The list is replaced by the one failed address.
    QCOMPARE(list.Row(0).address, std::string("bad@y.cn"));
    pages->setCurrentIndex(0);
    // Leaving the tab and returning makes it show the new third run. The newest run has total 1
    // and failed 1, so "11".
    pages->setCurrentWidget(tab);
    QCOMPARE(runs->topLevelItemCount(), 3);
    QCOMPARE(runs->topLevelItem(0)->text(3) + runs->topLevelItem(0)->text(5), QStringLiteral("11"));
  }

  // A run of many rows opens with a page of them; scrolling fetches more,
  // never the whole run.
  void LargeRunOpensWithOnePage() {
    QTemporaryDir folder;
    RunHistory history(folder.filePath(QStringLiteral("h.sqlite")));
    const std::int64_t run = history.BeginRun(HistoryRun{});
    const QDateTime now = QDateTime::currentDateTime();
    constexpr int kRows = 300000;
    for (int i = 0; i < kRows; ++i) {
      history.AddRow(run, RunRow(i, "n", "r" + std::to_string(i) + "@y.cn"), RowOutcome{}, now);
    }
    history.EndRun(run, now);
    // Flush before the tab reads, so all rows are in the database when the run is opened.
    history.Flush();

    HistoryTab tab(history, {});
    tab.resize(800, 600);
    tab.show();
    // Waits until the view is on screen with its size, so fetching follows what the view can show.
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    tab.OpenRun(run);
    QApplication::processEvents();
    RunRowsModel* rows = tab.RowsModel();
    // The first load holds at least one page and fewer than four.
    QVERIFY(rows->rowCount() >= RunRowsModel::kPageRows);
    QVERIFY(rows->rowCount() < 4 * RunRowsModel::kPageRows);
    QVERIFY(rows->canFetchMore({}));
    // Scrolling to the bottom makes the view fetch more, yet well under a tenth of the run is
    // loaded.
    tab.RowsView()->scrollToBottom();
    QApplication::processEvents();
    const int afterScroll = rows->rowCount();
    QVERIFY(afterScroll > RunRowsModel::kPageRows);
    QVERIFY(afterScroll < kRows / 10);
    // The last loaded row shows afterScroll, so rows load in order with no gap. Row indexes start
    // at 0 and the column shows them counted from 1.
    QCOMPARE(rows->index(afterScroll - 1, RunRowsModel::ColumnIndex).data().toInt(), afterScroll);
  }
};

namespace {
// Built before main, like the registration in the content panel tests.
const RegisterTest<HistoryTabTest> registered;
}

}  // namespace campaign::testing

#include "HistoryTabTest.moc"
