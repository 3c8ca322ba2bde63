// What the user settles about a server through the real window: a
// certificate no trusted issuer vouches for, trusted once and pinned for
// that server; a login to a server without encryption, asked once. Both
// against a real aiosmtpd, by a test mail and by a run.
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "AiosmtpdServer.h"
#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/campaign/CampaignSender.h"
#include "app/campaign/ContentPanel.h"
#include "campaign/SetupFile.h"
#include "platform/IniFile.h"

namespace {

constexpr const char* kPlainQuestion = "服务器不支持加密，密码将以明文发送，是否继续？";

QString Cert(const char* name) { return QStringLiteral(BULKMAIL_TEST_CERTS_DIR "/") + QString::fromLatin1(name); }

// The SHA-256 of the certificate's DER bytes, as the program writes it.
QString FingerprintOfPem(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray base64;
  bool inside = false;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.startsWith("-----BEGIN CERTIFICATE")) {
      inside = true;
    } else if (line.startsWith("-----END CERTIFICATE")) {
      break;
    } else if (inside) {
      base64 += line.trimmed();
    }
  }
  const QByteArray hex = QCryptographicHash::hash(QByteArray::fromBase64(base64), QCryptographicHash::Sha256).toHex(':');
  return QStringLiteral("SHA256:") + QString::fromLatin1(hex).toUpper();
}

// Answers every modal window as a user deciding about the server would:
// the address of a test mail, the trust box, the plain-login question, and
// Yes or OK to everything else. Keeps the texts of the message boxes.
class User {
 public:
  User(bool trust, bool allowPlain) : trust_(trust), allowPlain_(allowPlain) {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Poll(); });
    timer_.start(5);
  }
  QStringList Texts() const { return texts_; }
  QStringList TakeTexts() { return std::exchange(texts_, {}); }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == answered_) return;
    answered_ = modal;
    if (auto* input = qobject_cast<QInputDialog*>(modal)) {
      input->setTextValue(QStringLiteral("you@example.org"));
      input->accept();
      return;
    }
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      modal->close();
      return;
    }
    texts_ << box->text();
    if (auto* trust = box->findChild<QPushButton*>(QStringLiteral("TrustCertificateButton"))) {
      (trust_ ? static_cast<QAbstractButton*>(trust) : box->button(QMessageBox::Cancel))->click();
    } else if (box->text() == QString::fromUtf8(kPlainQuestion)) {
      box->button(allowPlain_ ? QMessageBox::Yes : QMessageBox::No)->click();
    } else if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
      yes->click();
    } else {
      box->button(QMessageBox::Ok)->click();
    }
  }

  bool trust_;
  bool allowPlain_;
  QTimer timer_;
  QPointer<QWidget> answered_;
  QStringList texts_;
};

// The window with Setup.ini in a folder of the test's, set up for one
// server, with one checked row.
class Program {
 public:
  Program(int port, campaign::Security security, const std::string& oldPin = {}) {
    options_.settingsPath = folder_.filePath(QStringLiteral("Setup.ini"));
    options_.shellOpen = [](const QString&) { return false; };
    // A new settings file would try a failed row again minutes later.
    platform::IniFile::WriteString(Path(), campaign::setup_key::kSection, campaign::setup_key::kRetries, "0");
    if (!oldPin.empty()) {
      platform::IniFile::WriteString(Path(), campaign::setup_key::kSection, campaign::setup_key::kPinnedCertificate,
                                     oldPin);
    }
    window_ = std::make_unique<app::TfrmMain>(options_);
    const app::SettingsFields& f = window_->Settings();
    f.smtp->setText(QStringLiteral("127.0.0.1"));
    f.security->setCurrentIndex(static_cast<int>(security));
    f.port->setValue(port);
    f.user->setText(QStringLiteral("user"));
    f.password->setText(QStringLiteral("secret"));
    f.email->setText(QStringLiteral("me@example.org"));
    window_->Recipients().Append("you", "you@example.org");
    window_->Recipients().SetChecked(0, true);
  }

  std::string Path() const { return QFile::encodeName(options_.settingsPath).toStdString(); }
  app::TfrmMain& Window() { return *window_; }

  // A test mail or a run to the checked row, to its end and every box after it.
  void Attempt(bool viaRun, User& user) {
    if (viaRun) {
      QSignalSpy ended(&window_->Sender(), &campaign::CampaignSender::RunEnded);
      window_->SendToCheckedRecipients();
      QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
    } else {
      const qsizetype before = user.Texts().size();
      QTest::mouseClick(window_->Content().TestMailButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(user.Texts().size() > before, 30000);
    }
    // A box that follows the one that ended the attempt.
    QTest::qWait(50);
  }

 private:
  QTemporaryDir folder_;
  app::TfrmMain::Options options_;
  std::unique_ptr<app::TfrmMain> window_;
};

bool Contains(const QStringList& texts, const QString& part) {
  for (const QString& text : texts) {
    if (text.contains(part)) return true;
  }
  return false;
}

class ServerTrustTest : public QObject {
  Q_OBJECT

 private slots:
  // Trusting pins the certificate for that server and the next attempt
  // goes through; cancelling keeps nothing and the box comes again; an
  // older file's one fingerprint still counts.
  void AnUntrustedCertificateIsShownAndTrustedOnce_data() {
    QTest::addColumn<bool>("viaRun");
    QTest::addColumn<bool>("trust");
    QTest::addColumn<bool>("oldPin");
    QTest::newRow("test mail, trusted") << false << true << false;
    QTest::newRow("run, trusted") << true << true << false;
    QTest::newRow("test mail, cancelled") << false << false << false;
    QTest::newRow("run, older file's fingerprint") << true << true << true;
  }
  void AnUntrustedCertificateIsShownAndTrustedOnce() {
    QFETCH(bool, viaRun);
    QFETCH(bool, trust);
    QFETCH(bool, oldPin);
    campaign::testing::AiosmtpdServer server(
        QStringLiteral("user"), QStringLiteral("secret"),
        {QStringLiteral("--starttls"), Cert("selfsigned.pem"), Cert("selfsigned.key")});
    QVERIFY(server.Port() > 0);
    const QString fingerprint = FingerprintOfPem(Cert("selfsigned.pem"));
    QVERIFY(fingerprint.size() > 7);
    Program p(server.Port(), campaign::Security::StartTls, oldPin ? fingerprint.toStdString() : std::string());
    User user(trust, false);

    p.Attempt(viaRun, user);
    const QStringList first = user.TakeTexts();
    const std::string stored = platform::IniFile::ReadString(
        p.Path(), campaign::setup_key::kCertificatesSection, campaign::ServerKey("127.0.0.1", server.Port()), "");
    if (oldPin) {
      QVERIFY2(!Contains(first, QStringLiteral("信任")), qPrintable(first.join(QLatin1Char('|'))));
      QCOMPARE(server.MessageCount(), 1);
      return;
    }
    QVERIFY2(Contains(first, QStringLiteral("SHA-256 指纹：") + fingerprint), qPrintable(first.join(QLatin1Char('|'))));
    QVERIFY(Contains(first, QStringLiteral("主题：CN = localhost")) || Contains(first, QStringLiteral("主题：CN=localhost")));
    QVERIFY(Contains(first, QStringLiteral("有效期：")));
    QCOMPARE(server.MessageCount(), 0);
    QCOMPARE(QString::fromStdString(stored), trust ? fingerprint : QString());

    p.Attempt(viaRun, user);
    const QStringList second = user.TakeTexts();
    QCOMPARE(Contains(second, QStringLiteral("SHA-256 指纹：")), !trust);
    QCOMPARE(server.MessageCount(), trust ? 1 : 0);
  }

  // The question comes once per server; yes lets the login cross in the
  // clear from then on, no keeps the password at home.
  void APlainLoginIsAskedOncePerServer_data() {
    QTest::addColumn<bool>("viaRun");
    QTest::addColumn<bool>("allow");
    QTest::newRow("test mail, yes") << false << true;
    QTest::newRow("run, yes") << true << true;
    QTest::newRow("run, no") << true << false;
  }
  void APlainLoginIsAskedOncePerServer() {
    QFETCH(bool, viaRun);
    QFETCH(bool, allow);
    campaign::testing::AiosmtpdServer server(QStringLiteral("user"), QStringLiteral("secret"),
                                             {QStringLiteral("--auth-required")});
    QVERIFY(server.Port() > 0);
    Program p(server.Port(), campaign::Security::None);
    User user(false, allow);

    p.Attempt(viaRun, user);
    QVERIFY(user.TakeTexts().contains(QString::fromUtf8(kPlainQuestion)));
    QCOMPARE(server.MessageCount(), 0);
    QCOMPARE(campaign::PlainLoginAnswer(p.Path(), "127.0.0.1", server.Port()), std::optional<bool>(allow));

    p.Attempt(viaRun, user);
    QVERIFY(!user.TakeTexts().contains(QString::fromUtf8(kPlainQuestion)));
    QCOMPARE(server.MessageCount(), allow ? 1 : 0);
  }
};

const apptest::RegisterTest<ServerTrustTest> registerServerTrust;

}  // namespace

#include "ServerTrustTest.moc"
