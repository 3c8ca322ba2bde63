// The settings tab's security reaches the wire: a campaign through the real
// window to a real aiosmtpd that speaks TLS from the first byte, chosen with
// SSL/TLS and its port, the login crossing encrypted.
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "AiosmtpdServer.h"
#include "AppTestSupport.h"
#include "tests/support/BoxAnswerer.h"
#include "app/MainWindow.h"
#include "app/campaign/CampaignSender.h"

namespace {

// Joins the test certificates folder and a file name; Latin-1 is enough because only ASCII file
// names are passed in.
QString Cert(const char* name) { return QStringLiteral(BULKMAIL_TEST_CERTS_DIR "/") + QString::fromLatin1(name); }

class SecureSendTest : public QObject {
  Q_OBJECT

 private slots:
  void sslTlsChosenInTheSettingsTabSendsOverTls() {
    // The server speaks TLS from its first byte with the localhost certificate and key, and it
    // takes the login user/secret.
    campaign::testing::AiosmtpdServer server(
        QStringLiteral("user"), QStringLiteral("secret"),
        {QStringLiteral("--implicit-tls"), Cert("localhost.pem"), Cert("localhost.key")});
    QVERIFY(server.Port() > 0);
    QTemporaryDir folder;
    app::TfrmMain::Options options;
    options.settingsPath = folder.filePath(QStringLiteral("Setup.ini"));
    options.shellOpen = [](const QString&) { return false; };
    app::TfrmMain window(options);
    // Tells the sender to check the server's certificate against ca.pem.
    window.Sender().SetTlsCaFile(Cert("ca.pem").toStdString());

    const app::SettingsFields& f = window.Settings();
    f.smtp->setText(QStringLiteral("localhost:%1").arg(server.Port()));
    // setText does not emit editingFinished, so it is emitted by hand; that is the signal that
    // takes the port out of "localhost:port".
    emit f.smtp->editingFinished();
    f.security->setCurrentIndex(f.security->findText(QStringLiteral("SSL/TLS")));
    // Choosing SSL/TLS afterwards must leave alone the port that came with the address.
    QCOMPARE(f.port->value(), server.Port());
    f.user->setText(QStringLiteral("user"));
    f.password->setText(QStringLiteral("secret"));
    f.email->setText(QStringLiteral("me@example.org"));
    f.sender->setText(QStringLiteral("我"));
    window.Recipients().Append(apptest::Ansi("收件人"), "you@example.org");
    window.Recipients().SetChecked(0, true);

    support::BoxAnswerer boxes(QMessageBox::Yes);
    window.SendToCheckedRecipients();
    // Waits up to 20 seconds for the run to end before looking at the row and the server.
    QTRY_VERIFY_WITH_TIMEOUT(!window.Sender().Running(), 20000);
    QCOMPARE(window.Recipients().Rows().front().statusImage, 1);
    QCOMPARE(server.MessageCount(), 1);
    // The logins record sits in the same folder as the server's message files.
    QFile logins(QFileInfo(server.MessagePath(1)).dir().filePath(QStringLiteral("logins")));
    QVERIFY(logins.open(QIODevice::ReadOnly));
    // Each line in that file ends in " tls" only when the login came over an encrypted connection.
    QVERIFY2(logins.readAll().trimmed().endsWith(" tls"), "the login crossed in the clear");
  }
};

const apptest::RegisterTest<SecureSendTest> registerSecureSend;

}  // namespace

#include "SecureSendTest.moc"
