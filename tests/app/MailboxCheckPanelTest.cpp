// 收取退信 keeps the window alive while the mailbox does not answer, and
// 取消 ends the check; settings that name no mailbox say so at once.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "SilentServer.h"
#include "app/MailboxCheckPanel.h"
#include "platform/IniFile.h"

// init points the config directory into the temporary directory and removes Setup.ini, so keys
// written by one slot never reach the next.
class MailboxCheckPanelTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    // Set before any panel is built in the slot.
    qputenv("BULKMAIL_CONFIG_DIR", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
    settings_ = dir_.filePath(QStringLiteral("Setup.ini"));
    QFile::remove(settings_);
  }

  void CancelEndsACheckOfASilentServer() {
    // The server takes the connection but never speaks, so the check keeps running until it is
    // cancelled.
    support::SilentServer silent(support::SilentServer::Kind::AnsweringConnects);
    Write("SMTP", "smtp.example.com");
    Write("IMAPSERVER", "127.0.0.1:" + std::to_string(silent.Port()));
    app::MailboxCheckPanel panel([this] { return settings_; });
    auto* start = panel.findChild<QPushButton*>(QStringLiteral("CheckMailboxButton"));
    auto* cancel = panel.findChild<QPushButton*>(QStringLiteral("CancelMailboxButton"));
    QSignalSpy finished(&panel, &app::MailboxCheckPanel::Finished);
    start->click();
    QVERIFY(panel.Running());
    QVERIFY(!start->isEnabled());
    QVERIFY(cancel->isEnabled());
    // The window keeps handling events while the server says nothing.
    QTest::qWait(300);
    QCOMPARE(finished.count(), 0);
    cancel->click();
    // Allows up to 20 seconds for the cancelled check to finish. Finished's first argument carries
    // the message.
    QVERIFY(finished.wait(20000));
    QVERIFY(finished.first().first().toString().contains(QStringLiteral("已取消收取")));
    QVERIFY(start->isEnabled());
    QVERIFY(!cancel->isEnabled());
  }

  // With no IMAPSERVER key, Finished is emitted within the click itself, so the count is 1 without
  // any waiting.
  void SettingsWithoutMailboxSayWhy() {
    Write("SMTP", "mail.example.com");
    app::MailboxCheckPanel panel([this] { return settings_; });
    QSignalSpy finished(&panel, &app::MailboxCheckPanel::Finished);
    panel.findChild<QPushButton*>(QStringLiteral("CheckMailboxButton"))->click();
    QCOMPARE(finished.count(), 1);
    QVERIFY(panel.findChild<QLabel*>(QStringLiteral("MailboxCheckStatus"))->text().contains(QStringLiteral("没有IMAP服务器")));
  }

 private:
  // Writes one key under [SETUP] of settings_, creating the file if needed.
  void Write(const char* key, const std::string& value) {
    platform::IniFile::WriteString(settings_.toStdString(), "SETUP", key, value);
  }

  QTemporaryDir dir_;
  QString settings_;
};

QTEST_MAIN(MailboxCheckPanelTest)
#include "MailboxCheckPanelTest.moc"
