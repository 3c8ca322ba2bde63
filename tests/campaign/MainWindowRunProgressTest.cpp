// What the window shows of a run through its end or its pause: the bar,
// the pause button's words for a screen reader, the pause while the rows
// in flight finish.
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
#include "platform/System.h"

namespace campaign::testing {

class MainWindowRunProgressTest : public QObject {
  Q_OBJECT

 private slots:
  void TheWindowSaysWhereTheRunStands_data() {
    QTest::addColumn<bool>("pause");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("button");
    QTest::newRow("to the end") << false << 2 << QStringLiteral("暂停");
    QTest::newRow("paused on the first row") << true << 1 << QStringLiteral("继续");
  }
  void TheWindowSaysWhereTheRunStands() {
    QFETCH(bool, pause);
    QFETCH(int, progress);
    QFETCH(QString, button);
    support::SmtpScript slow;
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
    QObject::connect(&w.Sender(), &CampaignSender::RowShown, &w, [&] {
      if (!pause || !whilePausing.isEmpty()) return;
      pauseButton->click();
      whilePausing = w.Content().StatusLabel()->text();
      runningWhilePausing = w.Sender().Running();
    });

    support::BoxAnswerer boxes(QMessageBox::Yes);
    w.SendToCheckedRecipients();
    WaitForRunEnd(w.Sender());

    if (pause) {
      QCOMPARE(whilePausing, QStringLiteral("正在暂停…"));
      QVERIFY(runningWhilePausing);
    }
    QCOMPARE(w.Content().Progress()->maximum(), 2);
    QCOMPARE(w.Content().Progress()->value(), progress);
    QCOMPARE(pauseButton->text(), button);
    QCOMPARE(pauseButton->accessibleName(), button);
    QVERIFY(server.Finish());
  }
};

const RegisterTest<MainWindowRunProgressTest> registerRunProgress;

}  // namespace campaign::testing

#include "MainWindowRunProgressTest.moc"
