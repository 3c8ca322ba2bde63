// The main window through its object names: the controls and their first
// state, the tool bar and log buttons reaching their commands, start-up and
// closing.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/campaign/CampaignSender.h"
#include "app/campaign/ContentPanel.h"
#include "platform/qt/Dialogs.h"
#include "app/recipients/AddEmailDialog.h"
#include "app/recipients/DbImportDialog.h"
#include "recipients/RecipientList.h"
#include "app/recipients/SendLogView.h"

namespace {

using apptest::Ansi;

// Each slot builds a new window whose Setup.ini path lies in the temporary directory but is never
// written. The window therefore starts from its defaults, as the port of 25 in
// mailComponentsHaveTheirFirstSettings shows.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  apptest::FakeChooser chooser_;
  std::unique_ptr<app::TfrmMain> window_;

  app::TfrmMain::Options Options() {
    app::TfrmMain::Options options;
    options.settingsPath = dir_.filePath(QStringLiteral("Setup.ini"));
    options.chooser = &chooser_;
    options.shellOpen = [](const QString&) { return true; };
    return options;
  }

  // Finds a child of the central widget by object name. findChild gives null if the name is
  // missing or the type does not match.
  template <class T = QWidget>
  T* Find(const char* name) {
    return window_->centralWidget()->findChild<T*>(QString::fromLatin1(name));
  }

  // Clicks straight through the found pointer, so a wrong name ends in a null dereference, not a
  // failed check.
  void Click(const char* name) { Find<QAbstractButton>(name)->click(); }

  recipients::TRecipientList& List() { return window_->Recipients(); }

  // Every row gets the same Ansi-encoded name, so only the addresses tell the rows apart.
  void Fill(std::initializer_list<const char*> addresses) {
    for (const char* address : addresses) List().Append(Ansi("名"), address);
  }

  // ClearAndSelect with Rows replaces any earlier selection with the whole row.
  void SelectRow(int row) {
    QTreeView* view = Find<QTreeView>("ListView1");
    view->selectionModel()->select(List().index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  // Label16 holds the count in the form 地址总数：N.
  QString CountText() { return Find<QLabel>("Label16")->text(); }

 private slots:
  void init() {
    chooser_ = apptest::FakeChooser();
    window_ = std::make_unique<app::TfrmMain>(Options());
  }
  void cleanup() { window_.reset(); }

  // The search covers every descendant of the window, not only the central widget. Each name must
  // occur exactly once. inherits() compares meta-object class names, so namespaced kinds such as
  // app::LinkLabel are written in full.
  void everyControlCarriesItsNameOnce() {
    const struct {
      const char* name;
      const char* kind;
    } controls[] = {
        {"RzPanel8", "QFrame"}, {"RzLink", "app::LinkLabel"}, {"RzLabel1", "QLabel"}, {"RzAbout", "app::LinkLabel"},
        {"RzPageControl1", "QTabWidget"}, {"TabSheet1", "QWidget"}, {"TabSheet2", "QWidget"},
        {"TabSheet3", "QWidget"}, {"RzPanel1", "QWidget"}, {"RzToolbar1", "QToolBar"},
        {"ListView1", "QTreeView"}, {"Label16", "QLabel"}, {"Splitter1", "QSplitter"},
        {"RzPanel3", "campaign::ContentPanel"}, {"RzPanel4", "QLabel"}, {"RzToolbar2", "QToolBar"},
        {"RzToolButton10", "QToolButton"}, {"RzEdit6", "QLineEdit"}, {"RzEdit7", "QLineEdit"},
        {"RzEdit9", "QLineEdit"}, {"RzCheckBox1", "QCheckBox"}, {"RzEdit8", "QLineEdit"},
        {"RzMemo2", "QPlainTextEdit"}, {"RzPanel6", "QWidget"}, {"ListBox1", "QListWidget"},
        {"RzPanel5", "QWidget"}, {"Label15", "QLabel"}, {"ProgressBar1", "QProgressBar"},
        {"Label17", "QLabel"}, {"Label18", "QLabel"}, {"Edit1", "QLineEdit"}, {"Edit2", "QLineEdit"},
        {"Edit3", "QLineEdit"}, {"Edit4", "QLineEdit"}, {"Edit5", "QLineEdit"}, {"RzMemo1", "QPlainTextEdit"},
        {"SuccessList", "recipients::SendLogView"}, {"FailList", "recipients::SendLogView"},
    };
    QCOMPARE(window_->objectName(), QStringLiteral("frmMain"));
    for (const auto& control : controls) {
      const auto found = window_->findChildren<QObject*>(QString::fromLatin1(control.name));
      QVERIFY2(found.size() == 1, control.name);
      QVERIFY2(found.front()->inherits(control.kind), control.name);
    }
    // RzToolButton1 to 10 and RzBitBtn1 to 10 must each exist exactly once, with the right button
    // class.
    for (int i = 1; i <= 10; ++i) {
      const QByteArray tool = "RzToolButton" + QByteArray::number(i);
      const QByteArray bit = "RzBitBtn" + QByteArray::number(i);
      QVERIFY2(window_->findChildren<QToolButton*>(QString::fromLatin1(tool)).size() == 1, tool.constData());
      QVERIFY2(window_->findChildren<QPushButton*>(QString::fromLatin1(bit)).size() == 1, bit.constData());
    }
    // No timer named TimerLink may exist.
    QVERIFY(window_->findChildren<QTimer*>(QStringLiteral("TimerLink")).isEmpty());
  }

  void opensAsTheFirstStateSays() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("邮件群发工具"));
    // The window colour and the 12-pixel font are fixed as exact values.
    QCOMPARE(window_->palette().color(QPalette::Window), QColor(247, 246, 245));
    QCOMPARE(window_->font().pixelSize(), 12);
    auto* pages = Find<QTabWidget>("RzPageControl1");
    QCOMPARE(pages->count(), 4);
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(pages->tabText(0), QStringLiteral("发送邮件"));
    QCOMPARE(pages->tabText(1), QStringLiteral("系统设置"));
    QCOMPARE(pages->tabText(2), QStringLiteral("日志"));
    QCOMPARE(pages->tabText(3), QStringLiteral("发送记录"));
    QCOMPARE(Find<QLabel>("RzAbout")->text(), QStringLiteral("关于"));
    QCOMPARE(CountText(), QStringLiteral("地址总数：0"));
    QCOMPARE(Find<QLabel>("Label15")->text(), QString());
    QCOMPARE(Find<QLabel>("Label17")->text(), QStringLiteral("已用时间：00:00:00"));
    QCOMPARE(Find<QLabel>("Label18")->text(), QStringLiteral("剩余时间: 00:00:00"));
    auto* progress = Find<QProgressBar>("ProgressBar1");
    QCOMPARE(progress->value(), 0);
    QCOMPARE(progress->minimum(), 0);
    QCOMPARE(progress->maximum(), 100);
    QVERIFY(window_->SuccessList().Lines().empty());
    QVERIFY(window_->FailList().Lines().empty());
    auto* list = Find<QTreeView>("ListView1");
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  }

  // Separators are recorded as |. Every button must show an icon with no text, and its accessible
  // name must equal its tool tip. The expected order puts RzToolButton9 after 5 and ahead of the
  // selection buttons.
  void toolbarButtonsShowIconsAndHintsInOrder() {
    auto* toolbar = Find<QToolBar>("RzToolbar1");
    QStringList seen;
    for (QAction* action : toolbar->actions()) {
      if (action->isSeparator()) {
        seen << QStringLiteral("|");
        continue;
      }
      auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
      QVERIFY(button != nullptr);
      QVERIFY(!button->icon().isNull());
      QCOMPARE(button->text(), QString());
      QCOMPARE(button->accessibleName(), button->toolTip());
      seen << button->objectName() + QLatin1Char(':') + button->toolTip();
    }
    QCOMPARE(seen.join(QLatin1Char(' ')),
             QStringLiteral("RzToolButton1:添加 RzToolButton2:修改 RzToolButton3:删除 | "
                            "RzToolButton4:从文件导入 RzToolButton5:保存到文件 RzToolButton9:从数据库导入 | "
                            "RzToolButton6:全选 RzToolButton7:取消选中 RzToolButton8:反向选择"));
  }

  void settingsTabHoldsTheEditsAndTheUsageNote() {
    const struct {
      const char* name;
      const char* label;
    } edits[] = {{"Edit1", "SMTP服务器"}, {"Edit2", "登录用户名"}, {"Edit3", "登录密码"},
                 {"Edit4", "您的Email"}, {"Edit5", "您的姓名"}, {"EditHeloName", "问候名"}};
    for (const auto& edit : edits) {
      QCOMPARE(Find<QLineEdit>(edit.name)->accessibleName(), QString::fromUtf8(edit.label));
    }
    // The password edit must echo, and the style must mask with an asterisk.
    auto* password = Find<QLineEdit>("Edit3");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), int('*'));

    QVERIFY(Find<QSpinBox>("SpinPort") != nullptr);
    QStringList securities;
    for (int i = 0; i < Find<QComboBox>("ComboSecurity")->count(); ++i) {
      securities << Find<QComboBox>("ComboSecurity")->itemText(i);
    }
    QCOMPARE(securities.join(QLatin1Char('/')), QStringLiteral("无/STARTTLS/SSL/TLS"));
    QVERIFY(Find<QComboBox>("ComboProvider") != nullptr);
    QVERIFY(Find<QLabel>("LabelAuthCode")->text().contains(QStringLiteral("授权码")));

    // The program's own name, version and licence, and where the usage
    // page is; no address of anybody's.
    auto* note = Find<QPlainTextEdit>("RzMemo1");
    QVERIFY(note->isReadOnly());
    const QString text = note->toPlainText();
    for (const char* part : {"邮件群发工具 1.0", "保留所有权利", "帮助 → 使用说明", "登录设置中的各项是必须填写的",
                             "发邮件时在需要发邮件的地址前打勾"}) {
      QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    }
    // None of these fragments may appear anywhere in the note.
    for (const char* placeholder : {"example.com", "000-0000", "(V1.0)"}) {
      QVERIFY2(!text.contains(QString::fromUtf8(placeholder)), placeholder);
    }
  }

  // Each case rebuilds a three-row list from before and compares every row with after.
  // RzToolButton6 checks all, 7 clears all and 8 inverts, so {true,false,true} becomes
  // {false,true,false}.
  void checkButtonsReachTheirCommands() {
    const struct {
      const char* button;
      std::vector<bool> before;
      std::vector<bool> after;
    } cases[] = {
        {"RzToolButton6", {false, true, false}, {true, true, true}},
        {"RzToolButton7", {true, false, true}, {false, false, false}},
        {"RzToolButton8", {true, false, true}, {false, true, false}},
    };
    for (const auto& c : cases) {
      List().Clear();
      for (bool checked : c.before) {
        List().Append("n", "a@b");
        // Count() - 1 is the row just appended.
        List().SetChecked(List().Count() - 1, checked);
      }
      Click(c.button);
      for (int row = 0; row < List().Count(); ++row) {
        QVERIFY2(List().Row(row).checked == c.after[static_cast<size_t>(row)], c.button);
      }
    }
  }

  // The modal callback fills Edit1 and Edit2 and accepts with RzBitBtn1. The stored name then
  // equals Ansi("张三"), so names are kept in that encoding.
  void addButtonRunsTheAddressDialog() {
    auto answered = apptest::AnswerNextModal([](QWidget* modal) {
      QCOMPARE(modal->windowTitle(), QStringLiteral("添加邮件地址"));
      modal->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("张三"));
      modal->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("zs@example.org"));
      modal->findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->click();
    });
    Click("RzToolButton1");
    QVERIFY(*answered);
    QCOMPARE(List().Count(), 1);
    QCOMPARE(List().Row(0).name, Ansi("张三"));
    QCOMPARE(List().Row(0).address, std::string("zs@example.org"));
    QCOMPARE(CountText(), QStringLiteral("地址总数：1"));
  }

  // The dialog opens filled from the selected row, so Edit2 shows row 1's address. The change is
  // written back to that row, and the count stays at 2.
  void editButtonRunsTheDialogOnTheSelectedRow() {
    Fill({"a@example.org", "b@example.org"});
    SelectRow(1);
    QString shown;
    auto answered = apptest::AnswerNextModal([&shown](QWidget* modal) {
      auto* address = modal->findChild<QLineEdit*>(QStringLiteral("Edit2"));
      shown = address->text();
      address->setText(QStringLiteral("c@example.org"));
      modal->findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->click();
    });
    Click("RzToolButton2");
    QVERIFY(*answered);
    QCOMPARE(shown, QStringLiteral("b@example.org"));
    QCOMPARE(List().Row(1).address, std::string("c@example.org"));
    QCOMPARE(CountText(), QStringLiteral("地址总数：2"));
  }

  void deleteButtonAsksAndDeletesTheSelection() {
    Fill({"a@example.org", "b@example.org"});
    SelectRow(0);
    auto box = apptest::AnswerNextBox(QMessageBox::Yes);
    Click("RzToolButton3");
    QVERIFY(box->answered);
    QCOMPARE(box->text, QStringLiteral("是否删除选中的邮件地址！"));
    QCOMPARE(box->title, QStringLiteral("确认"));
    QCOMPARE(box->defaultButton, QMessageBox::No);
    QCOMPARE(List().Count(), 1);
    QCOMPARE(List().Row(0).address, std::string("b@example.org"));
    QCOMPARE(CountText(), QStringLiteral("地址总数：1"));
  }

  void fileButtonsImportAndSaveTheList() {
    const QString input = dir_.filePath(QStringLiteral("in.txt"));
    apptest::WriteBytes(input, "a@example.org\r\n\r\nno address\r\n b@example.org \r\n");
    chooser_.next = input;
    auto summary = apptest::AnswerNextBox(QMessageBox::Ok);
    Click("RzToolButton4");
    QVERIFY(summary->answered);
    QCOMPARE(chooser_.opens, 1);
    QCOMPARE(chooser_.lastFilter, QStringLiteral("所有文件(*.*)|*.*"));
    QCOMPARE(List().Count(), 2);
    QCOMPARE(CountText(), QStringLiteral("地址总数：2"));

    const QString output = dir_.filePath(QStringLiteral("list"));
    chooser_.next = output;
    Click("RzToolButton5");
    QCOMPARE(chooser_.saves, 1);
    // The save goes through its own filter and must ask before overwriting.
    QCOMPARE(chooser_.lastFilter, QStringLiteral("quelmar email addr file(*.ydb)|*.ydb"));
    QVERIFY(chooser_.lastConfirmOverwrite);
    QCOMPARE(apptest::ReadBytes(output), std::string("1<|>a@example.org\r\n4<|>b@example.org\r\n"));
  }

  // The loop runs once for each log. Its save button writes that log's single line followed by
  // CRLF. After a Yes, its write-back button replaces the address list with one row whose
  // AddressLine equals that line. Its clear button empties only that log, while the other keeps
  // its line.
  void logButtonsReachTheirLog() {
    const struct {
      const char* log;
      const char* save;
      const char* writeBack;
      const char* clear;
    } sides[] = {{"SuccessList", "RzBitBtn5", "RzBitBtn7", "RzBitBtn9"},
                 {"FailList", "RzBitBtn6", "RzBitBtn8", "RzBitBtn10"}};
    for (const auto& side : sides) {
      // Both logs are reset on every pass, because the previous pass cleared one of them.
      window_->SuccessList().ClearLines();
      window_->FailList().ClearLines();
      window_->SuccessList().AppendLine(Ansi("成功<|>ok@example.org"));
      window_->FailList().AppendLine(Ansi("失败<|>bad@example.org"));
      auto* log = Find<recipients::SendLogView>(side.log);
      // The log not under test, kept to prove that clearing leaves it alone.
      auto* other = log == &window_->SuccessList() ? &window_->FailList() : &window_->SuccessList();
      const std::string line = log->Lines().front();

      const QString file = dir_.filePath(QString::fromLatin1(side.log));
      chooser_.next = file;
      Click(side.save);
      QCOMPARE(apptest::ReadBytes(file), line + "\r\n");

      auto question = apptest::AnswerNextBox(QMessageBox::Yes);
      Click(side.writeBack);
      QVERIFY(question->answered);
      QCOMPARE(question->text, QStringLiteral("此操作将清除当前发送列表的所有地址！是否继续？"));
      QCOMPARE(List().Count(), 1);
      QCOMPARE(recipients::AddressLine(List().Row(0)), line);
      QCOMPARE(CountText(), QStringLiteral("地址总数：1"));

      auto clear = apptest::AnswerNextBox(QMessageBox::Yes);
      Click(side.clear);
      QVERIFY(clear->answered);
      QCOMPARE(clear->text, QStringLiteral("确实要清除！"));
      QVERIFY(log->Lines().empty());
      QCOMPARE(other->Lines().size(), size_t{1});
    }
  }

  void sendButtonHasItsCaptionAndHint() {
    auto* send = Find<QToolButton>("RzToolButton10");
    QCOMPARE(send->text(), QStringLiteral("发送邮件"));
    QCOMPARE(send->toolTip(), QStringLiteral("发送"));
    QVERIFY(!send->icon().isNull());
    QCOMPARE(send->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  }

  // With no settings file, the message uses UUE for attachments and the default encoding, and has
  // one empty From entry. The recipient, CC, BCC and reply-to lists are all empty, and the
  // sender's port is 25.
  void mailComponentsHaveTheirFirstSettings() {
    mail::TMessage& message = window_->MailMessage();
    QCOMPARE(message.AttachmentEncoding(), std::string("UUE"));
    QVERIFY(message.Encoding() == mail::TMessageEncoding::meDefault);
    QVERIFY(message.ConvertPreamble());
    QCOMPARE(message.FromList().Count(), 1);
    QCOMPARE(message.From().Address(), std::string());
    QCOMPARE(message.From().Name(), std::string());
    QCOMPARE(message.Recipients().Count(), 0);
    QCOMPARE(message.CCList().Count(), 0);
    QCOMPARE(message.BccList().Count(), 0);
    QCOMPARE(message.ReplyTo().Count(), 0);
    QCOMPARE(window_->Sender().SettingsSnapshot().port, 25);
  }

  // ModalWatch counts the modal dialogs that appear. The 50 ms wait lets any deferred question
  // show before the count is read.
  void closingAsksNothing() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    apptest::ModalWatch watch;
    QVERIFY(window_->close());
    QTest::qWait(50);
    QCOMPARE(watch.Count(), 0);
    QVERIFY(!window_->isVisible());
  }
};

// Start-up as the program does it, without the message loop.
class StartUpTest : public QObject {
  Q_OBJECT

 private slots:
  // Building Application sets the program title, creates the main window with the settings already
  // in its edits, and creates the three dialogs hidden.
  void makesTheWindowsInOrderWithTheirCaptions() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Setup.ini"));
    apptest::WriteBytes(ini, "[SETUP]\r\nSMTP=mail.example.org\r\n");
    app::TfrmMain::Options options;
    options.settingsPath = ini;
    auto program = std::make_unique<app::Application>(options);

    QCOMPARE(platform::qt::ApplicationTitle(), QStringLiteral("邮件群发工具"));
    QCOMPARE(program->MainWindow().windowTitle(), QStringLiteral("邮件群发工具"));
    // The settings are in the edits before the window is first shown.
    QCOMPARE(program->MainWindow().Settings().smtp->text(), QStringLiteral("mail.example.org"));
    QCOMPARE(program->AddEmailDialog().windowTitle(), QStringLiteral("添加邮件地址"));
    QCOMPARE(program->ImportDialog().windowTitle(), QStringLiteral("从数据库导入邮件地址"));
    QCOMPARE(program->AboutBox().windowTitle(), QStringLiteral("关于"));
    QVERIFY(!program->AddEmailDialog().isVisible());
    QVERIFY(!program->ImportDialog().isVisible());
    QVERIFY(!program->AboutBox().isVisible());
  }

  // RzToolButton9 shows the import dialog as non-modal. A second click leaves it visible, and no
  // modal dialog appears within 30 ms.
  void databaseButtonShowsTheImportDialogWithoutBlocking() {
    QTemporaryDir dir;
    app::TfrmMain::Options options;
    options.settingsPath = dir.filePath(QStringLiteral("Setup.ini"));
    app::Application program(options);
    program.MainWindow().show();
    apptest::ModalWatch watch;
    auto* button = program.MainWindow().centralWidget()->findChild<QToolButton*>(QStringLiteral("RzToolButton9"));
    button->click();
    QVERIFY(program.ImportDialog().isVisible());
    QVERIFY(!program.ImportDialog().isModal());
    button->click();
    QVERIFY(program.ImportDialog().isVisible());
    QTest::qWait(30);
    QCOMPARE(watch.Count(), 0);
  }
};

// Both test classes are registered at static initialisation through apptest::RegisterTest. The
// file has no QTEST_MAIN.
const apptest::RegisterTest<MainWindowTest> registerMainWindow;
const apptest::RegisterTest<StartUpTest> registerStartUp;

}  // namespace

#include "MainWindowTest.moc"
