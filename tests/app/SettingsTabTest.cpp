// The settings tab through the real main window: providers, port and
// security, "host:port" in the server field, the greeting name, values the
// code page cannot hold, the new keys of Setup.ini, the snapshot of all
// values, and saving under a locale that is not Chinese.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <optional>

#include "AppTestSupport.h"
#include "tests/support/BoxAnswerer.h"
#include "app/MainWindow.h"
#include "app/campaign/CampaignSender.h"
#include "app/SettingsTab.h"
#include "platform/IniFile.h"
#include "platform/SecretProtector.h"
#include "platform/System.h"

namespace {

using apptest::Ansi;
using platform::IniFile;

// Sets or removes an environment variable and puts it back.
class ScopedEnv {
 public:
  // Saves the variable's value, if it has one, then sets it; a null value removes the variable.
  // The name pointer is kept, not copied, so the string must outlive the object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // Puts back the saved value, or removes the variable if it had none at construction.
  ~ScopedEnv() { saved_ ? ::setenv(name_, saved_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// Each test opens the real main window on a Setup.ini in a fresh temporary folder and changes the
// widgets as a user would. It then checks the widgets, the window's snapshots, or the bytes
// written when the window is destroyed.
class SettingsTabTest : public QObject {
  Q_OBJECT

 private:
  // init recreates this before every test function, so each starts with no settings file;
  // replacing the pointer removes the old folder.
  std::unique_ptr<QTemporaryDir> dir_;
  QString ini_;

  // Every window here reads and writes ini_; shellOpen is a function that does nothing and reports
  // success.
  std::unique_ptr<app::TfrmMain> Open() {
    app::TfrmMain::Options options;
    options.settingsPath = ini_;
    options.shellOpen = [](const QString&) { return true; };
    return std::make_unique<app::TfrmMain>(options);
  }

  // Returns the raw bytes of a SETUP key; "<missing>" keeps an unwritten key from matching an
  // empty string.
  std::string Stored(const char* key) { return IniFile::ReadString(ini_.toStdString(), "SETUP", key, "<missing>"); }

  static QString Message(app::TfrmMain& window) {
    return window.centralWidget()->findChild<QLabel*>(QStringLiteral("LabelSettingsMessage"))->text();
  }

  // What a user's choice in a drop-down does: the index changes, then activated.
  static void Choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, so the signal a user's pick would raise is
    // emitted by hand.
    emit box->activated(index);
  }

  static void TypeServer(app::TfrmMain& window, const QString& text) {
    QLineEdit* edit = window.Settings().smtp;
    edit->setText(text);
    // setText does not emit editingFinished; emitting it stands for leaving the field, which is
    // when the server text is expected to be split and its provider recognised.
    emit edit->editingFinished();
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    ini_ = dir_->filePath(QStringLiteral("Setup.ini"));
  }

  // With no file the port starts at 25; each security choice proposes its own port, and the last
  // case, 无, brings it back to 25.
  void securityChoiceProposesItsPort() {
    auto window = Open();
    const app::SettingsFields& f = window->Settings();
    QCOMPARE(f.port->value(), 25);
    const struct {
      const char* security;
      int port;
    } cases[] = {{"SSL/TLS", 465}, {"STARTTLS", 587}, {"无", 25}};
    for (const auto& c : cases) {
      Choose(f.security, QString::fromUtf8(c.security));
      QCOMPARE(f.port->value(), c.port);
    }
  }

  void providerFillsServerPortAndSecurity() {
    auto window = Open();
    const app::SettingsFields& f = window->Settings();
    QStringList offered;
    for (int i = 0; i < f.provider->count(); ++i) offered << f.provider->itemText(i);
    for (const char* name : {"QQ邮箱", "163邮箱", "126邮箱", "阿里云邮箱", "腾讯企业邮", "Outlook", "Gmail"}) {
      QVERIFY2(offered.contains(QString::fromUtf8(name)), name);
    }
    const struct {
      const char* provider;
      const char* host;
      int port;
      const char* security;
    } cases[] = {{"QQ邮箱", "smtp.qq.com", 465, "SSL/TLS"},
                 {"Outlook", "smtp-mail.outlook.com", 587, "STARTTLS"},
                 {"163邮箱", "smtp.163.com", 465, "SSL/TLS"}};
    for (const auto& c : cases) {
      Choose(f.provider, QString::fromUtf8(c.provider));
      QCOMPARE(f.smtp->text(), QString::fromUtf8(c.host));
      QCOMPARE(f.port->value(), c.port);
      QCOMPARE(f.security->currentText(), QString::fromUtf8(c.security));
    }
    // 自定义 leaves what is there; a server typed by hand shows its provider.
    Choose(f.provider, QStringLiteral("自定义"));
    QCOMPARE(f.smtp->text(), QStringLiteral("smtp.163.com"));
    // The upper-case host still selects its provider, so host matching ignores case; an unknown
    // host then puts the box back to 自定义.
    TypeServer(*window, QStringLiteral("SMTP.126.com"));
    QCOMPARE(f.provider->currentText(), QStringLiteral("126邮箱"));
    TypeServer(*window, QStringLiteral("mail.example.org"));
    QCOMPARE(f.provider->currentText(), QStringLiteral("自定义"));
  }

  void serverWrittenWithAPortIsSplitOnLeavingTheField() {
    auto window = Open();
    const app::SettingsFields& f = window->Settings();
    // Surrounding spaces are dropped, the part after the colon goes to the port, and the remaining
    // host is recognised as its provider.
    TypeServer(*window, QStringLiteral(" smtp.163.com:994 "));
    QCOMPARE(f.smtp->text(), QStringLiteral("smtp.163.com"));
    QCOMPARE(f.port->value(), 994);
    QCOMPARE(f.provider->currentText(), QStringLiteral("163邮箱"));
    // The colons inside the brackets are not taken as the separator: only the one after ] splits,
    // giving host [::1] and port 2525.
    TypeServer(*window, QStringLiteral("[::1]:2525"));
    QCOMPARE(f.smtp->text(), QStringLiteral("[::1]"));
    QCOMPARE(f.port->value(), 2525);
    QCOMPARE(Message(*window), QString());

    // A bad port is explained and nothing is changed.
    TypeServer(*window, QStringLiteral("mail.example.org:70000"));
    QCOMPARE(f.smtp->text(), QStringLiteral("mail.example.org:70000"));
    QCOMPARE(f.port->value(), 2525);
    QVERIFY2(Message(*window).contains(QStringLiteral("1 到 65535")), qPrintable(Message(*window)));
  }

  void snapshotHoldsEveryValueAsCodePageBytes() {
    auto window = Open();
    const app::SettingsFields& f = window->Settings();
    // Worked case: the spin box is set to 2525 below, yet the snapshot takes 465 from the port in
    // the server text. Once the host is plain, the snapshot falls back to the spin box's 2525.
    f.smtp->setText(QStringLiteral("smtp.qq.com:465"));  // not yet split: the snapshot splits it
    Choose(f.security, QStringLiteral("SSL/TLS"));
    f.port->setValue(2525);
    f.user->setText(QStringLiteral("张三"));
    f.password->setText(QStringLiteral("授权码"));
    f.email->setText(QStringLiteral("z@example.org"));
    f.sender->setText(QStringLiteral("张三"));
    f.heloName->setText(QStringLiteral("mail.example.org"));
    const campaign::ConnectionSettings s = window->ConnectionSnapshot();
    QCOMPARE(s.host, std::string("smtp.qq.com"));
    QCOMPARE(s.port, 465);
    QVERIFY(s.security == campaign::Security::Ssl);
    // Fields that may hold Chinese are compared as code page bytes through Ansi; ASCII fields as
    // plain strings.
    QCOMPARE(s.user, Ansi("张三"));
    QCOMPARE(s.password, Ansi("授权码"));
    QCOMPARE(s.email, std::string("z@example.org"));
    QCOMPARE(s.senderName, Ansi("张三"));
    QCOMPARE(s.heloName, std::string("mail.example.org"));

    f.smtp->setText(QStringLiteral("smtp.example.org"));
    QCOMPARE(window->ConnectionSnapshot().port, 2525);
  }

  // Port, security and greeting name reach the SMTP client as they change,
  // for the next row, as the other fields do.
  void connectionFieldsReachTheSmtpClient() {
    // The sender's snapshot is read right after each change, with no save between, so values must
    // reach it as they are edited.
    auto window = Open();
    const app::SettingsFields& f = window->Settings();
    const struct {
      const char* security;
      int port;
      const char* helo;
      smtp::TUseTLS useTls;
    } cases[] = {{"SSL/TLS", 465, "pc.example.org", smtp::TUseTLS::utUseImplicitTLS},
                 {"STARTTLS", 587, "", smtp::TUseTLS::utUseRequireTLS},
                 {"无", 2525, "[192.0.2.10]", smtp::TUseTLS::utNoTLSSupport}};
    for (const auto& c : cases) {
      Choose(f.security, QString::fromUtf8(c.security));
      // The port is set after Choose because choosing a security proposes its own port; for 无 it
      // goes 25, then 2525.
      f.port->setValue(c.port);
      f.heloName->setText(QString::fromUtf8(c.helo));
      const campaign::SendSettings run = window->Sender().SettingsSnapshot();
      QCOMPARE(run.port, c.port);
      QVERIFY(run.security == c.useTls);
      QCOMPARE(run.greetingName, std::string(c.helo));
    }
    // What the file held is on the client from the start.
    window.reset();
    window = Open();
    QCOMPARE(window->Sender().SettingsSnapshot().port, 2525);
    QCOMPARE(window->Sender().SettingsSnapshot().greetingName, std::string("[192.0.2.10]"));
  }

  void connectionSettingsAreKeptUnderTheirOwnKeys() {
    auto window = Open();
    const app::SettingsFields& f = window->Settings();
    f.smtp->setText(QStringLiteral("smtp.qq.com"));
    Choose(f.security, QStringLiteral("STARTTLS"));
    f.port->setValue(2587);
    f.heloName->setText(QStringLiteral("pc.example.org"));
    window.reset();
    QCOMPARE(Stored("SMTP"), std::string("smtp.qq.com"));
    QCOMPARE(Stored("PORT"), std::string("2587"));
    QCOMPARE(Stored("SECURITY"), std::string("STARTTLS"));
    QCOMPARE(Stored("HELONAME"), std::string("pc.example.org"));

    window = Open();
    QCOMPARE(window->Settings().port->value(), 2587);
    QCOMPARE(window->Settings().security->currentText(), QStringLiteral("STARTTLS"));
    QCOMPARE(window->Settings().heloName->text(), QStringLiteral("pc.example.org"));
    // No provider key is checked; the box is set on reading by recognising the stored host.
    QCOMPARE(window->Settings().provider->currentText(), QStringLiteral("QQ邮箱"));
  }

  void oldAndDamagedFilesReadAsPlainSmtp_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("security");
    // Without PORT or SECURITY the window reads plain SMTP on port 25.
    QTest::newRow("no new keys") << QByteArray("[SETUP]\r\nSMTP=mail.example.org\r\n") << 25 << QStringLiteral("无");
    // Security is matched regardless of case, and a missing port takes the port that security
    // proposes.
    QTest::newRow("security without port") << QByteArray("[SETUP]\r\nSECURITY=ssl\r\n") << 465
                                           << QStringLiteral("SSL/TLS");
    // A port that is not a number, or is out of range, is replaced by the port of the security
    // read: 587 for STARTTLS, 25 for plain.
    QTest::newRow("port not a number") << QByteArray("[SETUP]\r\nPORT=abc\r\nSECURITY=STARTTLS\r\n") << 587
                                       << QStringLiteral("STARTTLS");
    QTest::newRow("port out of range") << QByteArray("[SETUP]\r\nPORT=70000\r\n") << 25 << QStringLiteral("无");
    // Not 无: a guess that could send the password in the clear. The
    // window says what it did not understand (a box, once it is up).
    QTest::newRow("unknown security") << QByteArray("[SETUP]\r\nPORT=26\r\nSECURITY=TLS1.3\r\n") << 26
                                      << QStringLiteral("STARTTLS");
  }

  void oldAndDamagedFilesReadAsPlainSmtp() {
    QFETCH(QByteArray, file);
    apptest::WriteBytes(ini_, file.toStdString());
    auto window = Open();
    QTEST(window->Settings().port->value(), "port");
    QTEST(window->Settings().security->currentText(), "security");
  }

  void characterTheCodePageCannotHoldIsRefusedAtTheField() {
    auto window = Open();
    QLineEdit* name = window->Settings().sender;
    name->setText(QStringLiteral("王五"));
    name->setCursorPosition(2);
    // The character is inserted at the end, as typing would put it, and refused: the field keeps
    // its text and the message names the character.
    name->insert(QStringLiteral("😀"));
    QCOMPARE(name->text(), QStringLiteral("王五"));
    QVERIFY2(Message(*window).contains(QStringLiteral("😀")), qPrintable(Message(*window)));
    window.reset();
    QCOMPARE(Stored("SENDER"), Ansi("王五"));
  }

  void greetingNameTakesOnlyAHostName() {
    auto window = Open();
    QLineEdit* helo = window->Settings().heloName;
    // Each refused name, holding a space, non-ASCII letters or an underscore, is typed into an
    // emptied field and must leave it empty.
    for (const char* refused : {"my pc", "电脑", "a_b"}) {
      helo->clear();
      helo->insert(QString::fromUtf8(refused));
      QVERIFY2(helo->text().isEmpty(), refused);
    }
    QVERIFY(Message(*window).contains(QStringLiteral("问候名")));
    // Accepted are a dotted host name, a bracketed IPv4 literal and a bracketed, tagged IPv6
    // literal.
    for (const char* taken : {"mail.example.org", "[192.0.2.10]", "[IPv6:2001:db8::1]"}) {
      helo->clear();
      helo->insert(QString::fromUtf8(taken));
      QCOMPARE(helo->text(), QString::fromUtf8(taken));
    }
  }

  // Bytes the code page does not define show as U+FFFD; written back
  // unchanged they must stay the bytes they were.
  void fieldLeftAsReadIsWrittenBackByteForByte() {
    // Bytes of a known character, then a byte the code page does not define, then x; the field
    // shows U+FFFD for the odd byte, yet saving must write these bytes back.
    const std::string odd = Ansi("李") + "\xFF" + "x";
    apptest::WriteBytes(ini_, "[SETUP]\r\nSMTP=mail\xFF.example.org\r\nSENDER=" + odd + "\r\nUSRPWD=plain\xFF\r\n");
    auto window = Open();
    QVERIFY(window->Settings().sender->text().contains(QChar(0xFFFD)));
    // Only the address changes; the fields left as read are written back from their original
    // bytes.
    window->Settings().email->setText(QStringLiteral("new@example.org"));
    window.reset();
    QCOMPARE(Stored("SENDER"), odd);
    QCOMPARE(Stored("SMTP"), std::string("mail\xFF.example.org"));
    QCOMPARE(Stored("EMAIL"), std::string("new@example.org"));
    // The password is read in plain form from the file and saved protected; unprotecting it must
    // give back the original bytes, the odd one included.
    QCOMPARE(platform::SecretProtector::Unprotect(Stored("USRPWD")), std::optional<std::string>("plain\xFF"));
  }

  // Installed for the whole system: the file beside the program is read,
  // its changes and everything else it held go to the configuration folder.
  void fileBesideAReadOnlyProgramIsReadAndChangesGoToTheConfigFolder() {
    const QString beside = dir_->filePath(QStringLiteral("usr-bin/Setup.ini"));
    const QString configured = dir_->filePath(QStringLiteral("config/bulkmail/Setup.ini"));
    // Only the program folder is made; the configuration folder does not exist yet, so writing
    // must create it.
    QDir().mkpath(dir_->filePath(QStringLiteral("usr-bin")));
    const std::string original = "[Window]\r\nLeft=10\r\n[SETUP]\r\nSMTP=smtp.163.com\r\nSENDER=" + Ansi("王") + "\r\n";
    apptest::WriteBytes(beside, original);
    // File and tab are used without a main window; the location pairs the file beside the program
    // with the one in the configuration folder.
    app::SettingsFile file(platform::FileLocation{beside.toStdString(), configured.toStdString()});
    app::SettingsTab tab;
    file.Read(tab.Fields());
    QCOMPARE(tab.Fields().smtp->text(), QStringLiteral("smtp.163.com"));
    QCOMPARE(tab.Fields().sender->text(), QStringLiteral("王"));
    tab.Fields().email->setText(QStringLiteral("w@163.com"));
    file.Write(tab.Fields());

    QCOMPARE(apptest::ReadBytes(beside), original);
    const std::string moved = apptest::ReadBytes(configured);
    // The [Window] section and the unchanged keys are copied over in their original order and
    // bytes.
    QVERIFY(moved.starts_with("[Window]\r\nLeft=10\r\n[SETUP]\r\nSMTP=smtp.163.com\r\n"));
    QCOMPARE(IniFile::ReadString(configured.toStdString(), "SETUP", "EMAIL", ""), std::string("w@163.com"));
    QCOMPARE(IniFile::ReadString(configured.toStdString(), "SETUP", "SENDER", ""), Ansi("王"));
  }

  void tabShowsTheSettingsFileInUse() {
    auto window = Open();
    auto* label = window->centralWidget()->findChild<QLabel*>(QStringLiteral("LabelSettingsFile"));
    QVERIFY2(label->text().contains(ini_), qPrintable(label->text()));
  }

  // The program's own start-up under a locale with no code page of its
  // own: the Simplified Chinese setting, so Chinese settings are kept.
  void chineseSettingsSurviveAnEnglishOrCLocale_data() {
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QByteArray>("lcAll");
    QTest::newRow("LANG=C.UTF-8") << QByteArray("C.UTF-8") << QByteArray();
    QTest::newRow("LANG=C.UTF-8, LC_ALL=C") << QByteArray("C.UTF-8") << QByteArray("C");
    QTest::newRow("LANG=en_US.UTF-8") << QByteArray("en_US.UTF-8") << QByteArray();
  }

  void chineseSettingsSurviveAnEnglishOrCLocale() {
    QFETCH(QByteArray, lang);
    QFETCH(QByteArray, lcAll);
    // LC_ALL is removed when the row gives none, and LC_MESSAGES always, so only the row's
    // variables decide the locale.
    ScopedEnv langVar("LANG", lang.constData());
    ScopedEnv allVar("LC_ALL", lcAll.isEmpty() ? nullptr : lcAll.constData());
    ScopedEnv messagesVar("LC_MESSAGES", nullptr);
    platform::ScopedSystem restore(platform::LocaleId{});
    // Runs the program's locale set-up again under these variables, as at start-up.
    platform::System::InitFromEnvironment();

    // Each box shown is answered Ok and recorded; the count checked below must be zero, so saving
    // raises no warning here.
    support::BoxAnswerer boxes(QMessageBox::Ok);
    auto window = Open();
    window->Settings().sender->setText(QStringLiteral("赵六"));
    window->Settings().user->setText(QStringLiteral("赵六"));
    window->Settings().password->setText(QStringLiteral("密码123"));
    window.reset();
    QCOMPARE(boxes.Boxes().size(), 0);
    // The name must be written as these code page bytes, not as UTF-8.
    QCOMPARE(Stored("SENDER"), std::string("\xd5\xd4\xc1\xf9"));  // GBK, as on a Chinese system

    window = Open();
    QCOMPARE(window->Settings().sender->text(), QStringLiteral("赵六"));
    QCOMPARE(window->Settings().user->text(), QStringLiteral("赵六"));
    QCOMPARE(window->Settings().password->text(), QStringLiteral("密码123"));
  }
};

// Registers this class with apptest's runner.
const apptest::RegisterTest<SettingsTabTest> registerSettingsTab;

}  // namespace

#include "SettingsTabTest.moc"
