// "Setup.ini" through the real main window: read into the edits when it is
// made, written from them when it is destroyed.
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>

#include "AppTestSupport.h"
#include "tests/support/BoxAnswerer.h"
#include "app/MainWindow.h"
#include "platform/IniFile.h"
#include "platform/SecretProtector.h"
#include "platform/qt/TerminationSignal.h"

namespace {

using apptest::Ansi;
using platform::IniFile;
using platform::SecretProtector;

class SettingsFileTest : public QObject {
  Q_OBJECT

 private:
  // Made anew in init, so each test starts in an empty folder with no Setup.ini; it is held by
  // pointer because a QTemporaryDir cannot be reassigned.
  std::unique_ptr<QTemporaryDir> dir_;
  QString ini_;

  // A window on this test's Setup.ini; shellOpen is a stub that reports success, so nothing
  // outside the test is opened.
  std::unique_ptr<app::TfrmMain> Open() {
    app::TfrmMain::Options options;
    options.settingsPath = ini_;
    options.shellOpen = [](const QString&) { return true; };
    return std::make_unique<app::TfrmMain>(options);
  }

  // The five edits in a fixed order (server, user, password, address, sender name), which the
  // lists in the tests follow.
  static QStringList Texts(app::TfrmMain& window) {
    const app::SettingsFields& f = window.Settings();
    return {f.smtp->text(), f.user->text(), f.password->text(), f.email->text(), f.sender->text()};
  }

  // "<missing>" is the default, so an absent key stays distinguishable from a key written with an
  // empty value.
  std::string Stored(const char* key) {
    return IniFile::ReadString(ini_.toStdString(), "SETUP", key, "<missing>");
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    ini_ = dir_->filePath(QStringLiteral("Setup.ini"));
  }

  void firstRunCreatesTheFileWithEveryKeyEmpty() {
    auto window = Open();
    QCOMPARE(Texts(*window), QStringList(5, QString()));
    // Opening the window writes nothing; the file first appears when the window is destroyed on
    // the next line.
    QVERIFY(!QFile::exists(ini_));
    window.reset();
    // The settings, then the window's shape in a section of its own.
    const std::string bytes = apptest::ReadBytes(ini_);
    // The keys come in a fixed order with CRLF line ends, and the defaults hold when nothing was
    // typed: port 25, no security, 2 retries, one connection, a pause of 300.
    QVERIFY(bytes.starts_with("[SETUP]\r\nSMTP=\r\nUSRNME=\r\nUSRPWD=\r\nEMAIL=\r\nSENDER=\r\n"
                              "PORT=25\r\nSECURITY=NONE\r\nHELONAME=\r\n"
                              "RETRIES=2\r\nPERMINUTE=0\r\nPERHOUR=0\r\nCONNECTIONS=1\r\n"
                              "RETRYPAUSE=300\r\nREUSESESSION=0\r\n"));
    // The window's size is kept in its own section, after the settings.
    QVERIFY(bytes.find("[MAINWINDOW]\r\nWIDTH=") != std::string::npos);
  }

  void valuesRoundTripAndThePasswordIsStoredSealed() {
    auto window = Open();
    const app::SettingsFields& f = window->Settings();
    f.smtp->setText(QStringLiteral("smtp.example.org"));
    f.user->setText(QStringLiteral("李四"));
    f.password->setText(QStringLiteral("密码 pw=1"));
    f.email->setText(QStringLiteral("ls@example.org"));
    f.sender->setText(QStringLiteral("李四 先生"));
    window.reset();

    QCOMPARE(Stored("USRNME"), Ansi("李四"));
    QCOMPARE(Stored("SENDER"), Ansi("李四 先生"));
    const std::string sealed = Stored("USRPWD");
    QVERIFY(SecretProtector::IsProtected(sealed));
    QVERIFY(apptest::ReadBytes(ini_).find(Ansi("密码")) == std::string::npos);

    auto again = Open();
    QCOMPARE(Texts(*again), (QStringList{QStringLiteral("smtp.example.org"), QStringLiteral("李四"),
                                         QStringLiteral("密码 pw=1"), QStringLiteral("ls@example.org"),
                                         QStringLiteral("李四 先生")}));
  }

  void plainPasswordIsUsedAndWrittenBackSealed() {
    // A file from before sealing, with the password in plain text: it must be read as it stands
    // and sealed when written back.
    apptest::WriteBytes(ini_, "[SETUP]\r\nUSRNME=user\r\nUSRPWD=plain secret\r\n");
    auto window = Open();
    QCOMPARE(window->Settings().password->text(), QStringLiteral("plain secret"));
    window.reset();
    const std::string stored = Stored("USRPWD");
    QVERIFY(SecretProtector::IsProtected(stored));
    QCOMPARE(SecretProtector::Unprotect(stored), std::optional<std::string>("plain secret"));
    QCOMPARE(Open()->Settings().password->text(), QStringLiteral("plain secret"));
  }

  void otherSectionsAndKeysSurvive() {
    // The section is written in lower case with a lower-case key, so lookup must ignore case; SMTP
    // is rewritten in place under that section, while the comment line, the unknown key Theme and
    // every other section stay as they were.
    apptest::WriteBytes(ini_,
                        "; kept\r\n[Window]\r\nLeft=10\r\n\r\n[setup]\r\nsmtp=old.example.org\r\nTheme=blue\r\n"
                        "\r\n[Other]\r\nSMTP=not mine\r\n");
    auto window = Open();
    QCOMPARE(Texts(*window), (QStringList{QStringLiteral("old.example.org"), QString(), QString(), QString(),
                                          QString()}));
    window->Settings().smtp->setText(QStringLiteral("new.example.org"));
    window.reset();
    const std::string bytes = apptest::ReadBytes(ini_);
    QVERIFY(bytes.starts_with("; kept\r\n[Window]\r\nLeft=10\r\n\r\n[setup]\r\nSMTP=new.example.org\r\nTheme=blue\r\n"));
    // The window's own section comes after the others.
    QVERIFY(bytes.find("\r\n[Other]\r\nSMTP=not mine\r\n") != std::string::npos);
    // Every key the program knows is added to the section it found, even though the file named
    // only smtp.
    for (const char* key : app::SettingsFile::kKeys) QVERIFY2(Stored(key) != "<missing>", key);
    QCOMPARE(IniFile::ReadString(ini_.toStdString(), "Other", "SMTP", ""), std::string("not mine"));
  }

  void passwordOfAnotherKeyIsKeptUntilANewOneIsTyped() {
    // The value is well formed but cannot be unsealed here, so the field opens empty; closing
    // without typing must write the stored value back unchanged rather than an empty one.
    const std::string foreign = "ENC1:" + std::string(56, 'A');  // well-formed, sealed under no key of ours
    QVERIFY(SecretProtector::IsProtected(foreign));
    apptest::WriteBytes(ini_, "[SETUP]\r\nUSRPWD=" + foreign + "\r\n");
    auto window = Open();
    QCOMPARE(window->Settings().password->text(), QString());
    window.reset();
    QCOMPARE(Stored("USRPWD"), foreign);

    window = Open();
    window->Settings().password->setText(QStringLiteral("typed"));
    window.reset();
    // Once something is typed, it replaces the value that could not be read, sealed under our own
    // key.
    QCOMPARE(SecretProtector::Unprotect(Stored("USRPWD")), std::optional<std::string>("typed"));
  }

  void unwritableFileShowsOneErrorBoxNamingItAndTheWindowStillCloses() {
    // A file where the folder should be: no user, not even root, can write there.
    apptest::WriteBytes(dir_->filePath(QStringLiteral("gone")), "a file");
    const QString missing = dir_->filePath(QStringLiteral("gone/Setup.ini"));
    app::TfrmMain::Options options;
    options.settingsPath = missing;
    auto window = std::make_unique<app::TfrmMain>(options);
    window->Settings().smtp->setText(QStringLiteral("h"));
    support::BoxAnswerer boxes(QMessageBox::Ok);
    window.reset();
    // Exactly one critical box, naming the folder that could not be written, and the window is
    // still destroyed.
    QCOMPARE(boxes.Boxes().size(), 1);
    const support::BoxAnswerer::Seen& box = boxes.Boxes().front();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.caption, QStringLiteral("邮件群发工具"));
    QVERIFY2(box.text.contains(dir_->filePath(QStringLiteral("gone"))), qPrintable(box.text));
  }

  // Ending the program with a signal (logout, kill) closes the window as
  // its close box does, so the program then writes its settings.
  void terminationSignalClosesTheWindow() {
    auto window = Open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The handler must be installed before the signal is raised; QTRY_VERIFY keeps the event loop
    // running until the close arrives.
    platform::qt::CloseOnTerminationSignals(window.get());
    ::raise(SIGTERM);
    QTRY_VERIFY(!window->isVisible());
  }

  // Typing cannot put such text into a field; set by the program, the
  // field keeps the file's value and every other key is still written.
  void textTheCodePageCannotHoldKeepsTheStoredValueAndTheRestIsWritten() {
    // The old sender name is stored in the ANSI code page, which cannot encode the emoji set on
    // the next line.
    apptest::WriteBytes(ini_, "[SETUP]\r\nSENDER=" + Ansi("旧名") + "\r\n");
    auto window = Open();
    window->Settings().sender->setText(QStringLiteral("😀"));
    window->Settings().heloName->setText(QStringLiteral("pc.example.org"));
    auto box = apptest::AnswerNextBox(QMessageBox::Ok);
    window.reset();
    // One box names the field 您的姓名; SENDER keeps its old value, while HELONAME and the default
    // PORT are still written.
    QVERIFY(box->answered);
    QVERIFY2(box->text.contains(QStringLiteral("您的姓名")), qPrintable(box->text));
    QCOMPARE(Stored("SENDER"), Ansi("旧名"));
    QCOMPARE(Stored("HELONAME"), std::string("pc.example.org"));
    QCOMPARE(Stored("PORT"), std::string("25"));
  }
};

const apptest::RegisterTest<SettingsFileTest> registerSettings;

}  // namespace

#include "SettingsFileTest.moc"
