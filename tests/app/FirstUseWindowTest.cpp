// What a first-time user meets in the main window: the ticks that decide
// who gets mail, the address count after every way the list fills, and
// nothing lost between sessions (settings written as they change, the list
// and the message kept as a draft).
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/Draft.h"
#include "app/MainWindow.h"
#include "app/campaign/ContentPanel.h"
#include "app/campaign/RunOptionsBox.h"
#include "app/recipients/RecipientCommands.h"
#include "app/recipients/SendLogView.h"
#include "campaign/RunJournal.h"
#include "campaign/SetupFile.h"
#include "platform/IniFile.h"
#include "recipients/RecipientItem.h"
#include "recipients/RecipientList.h"

namespace {

using recipients::TRecipientList;

// Each test gets a new temporary folder, a fresh FakeChooser and a window opened on that folder's
// Setup.ini; cleanup closes the window.
class FirstUseWindowTest : public QObject {
  Q_OBJECT

 private:
  // Held by pointer so that init can give each test an empty folder.
  std::unique_ptr<QTemporaryDir> dir_;
  apptest::FakeChooser chooser_;
  std::unique_ptr<app::TfrmMain> window_;

  QString Ini() const { return dir_->filePath(QStringLiteral("Setup.ini")); }

  // Without a journal path, the window uses journal.sqlite in the folder; the resume test passes
  // one it has filled.
  std::unique_ptr<app::TfrmMain> Open(const QString& journal = QString()) {
    app::TfrmMain::Options options;
    options.settingsPath = Ini();
    options.chooser = &chooser_;
    options.shellOpen = [](const QString&) { return true; };
    options.journalPath = journal.isEmpty() ? dir_->filePath(QStringLiteral("journal.sqlite")) : journal;
    return std::make_unique<app::TfrmMain>(options);
  }

  // Writes the bytes into the test folder and returns the path, ready for chooser_.next.
  QString Write(const char* name, const std::string& bytes) {
    const QString path = dir_->filePath(QString::fromUtf8(name));
    apptest::WriteBytes(path, bytes);
    return path;
  }

  TRecipientList& List() { return window_->Recipients(); }
  // The label's text reads "地址总数：N".
  QString CountText() {
    return window_->centralWidget()->findChild<QLabel*>(QStringLiteral("Label16"))->text();
  }
  QList<bool> Ticks() {
    QList<bool> ticks;
    for (int row = 0; row < List().Count(); ++row) ticks << List().Checked(row);
    return ticks;
  }
  QStringList Addresses() {
    QStringList addresses;
    for (int row = 0; row < List().Count(); ++row) addresses << QString::fromStdString(List().Row(row).address);
    return addresses;
  }
  // Each address gets the name "n".
  void Fill(std::initializer_list<const char*> addresses) {
    for (const char* address : addresses) List().Append("n", address);
  }
  // Clears the old selection first, then selects whole rows.
  void Select(std::initializer_list<int> rows) {
    QTreeView& view = window_->ListView();
    view.selectionModel()->clearSelection();
    for (int row : rows) {
      view.selectionModel()->select(List().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  void Click(const char* name) {
    window_->centralWidget()->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // A fresh chooser resets next, the counters and the last filter.
    chooser_ = apptest::FakeChooser();
    window_ = Open();
  }
  void cleanup() { window_.reset(); }

  void importedRowsAreTickedUnlessTheUserSaysNo_data() {
    QTest::addColumn<bool>("keep");
    QTest::newRow("kept ticked") << true;
    QTest::newRow("unticked in the box") << false;
  }
  void importedRowsAreTickedUnlessTheUserSaysNo() {
    QFETCH(bool, keep);
    // Three lines, one not an address: the import must keep two rows and offer to tick 2.
    chooser_.next = Write("in.txt", "a@example.org\r\nb@example.org\r\nbad line\r\n");
    QString offered;
    bool tickedWhileShown = false;
    // Runs inside the box's own event loop while the import waits on the box, so the rows are
    // already in the list.
    auto answered = apptest::AnswerNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QCheckBox* tick = box->checkBox();
      offered = tick->text();
      QCOMPARE(tick->objectName(), QStringLiteral("TickImportedBox"));
      // The rows come in unticked; only the box's answer ticks them.
      for (int row = 0; row < List().Count(); ++row) tickedWhileShown = tickedWhileShown || List().Checked(row);
      QVERIFY(tick->isChecked());
      tick->setChecked(keep);
      box->button(QMessageBox::Ok)->click();
    });
    // The click opens the chooser, which returns chooser_.next.
    Click("RzToolButton4");
    // Checked only after the click has returned, since the box ran modally inside it.
    QVERIFY(*answered);
    QCOMPARE(offered, QStringLiteral("勾选新导入的 2 个地址"));
    QVERIFY(!tickedWhileShown);
    QCOMPARE(Addresses(), (QStringList{QStringLiteral("a@example.org"), QStringLiteral("b@example.org")}));
    QCOMPARE(Ticks(), (QList<bool>{keep, keep}));
  }

  // Each row gives the object name of the button to press and the addresses that must be left; an
  // empty name presses Cancel.
  void deleteWithTicksAsksWhichRows_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("the ticked rows") << QStringLiteral("DeleteTickedButton")
                                     << QStringList{QStringLiteral("c@x.cn"), QStringLiteral("d@x.cn")};
    QTest::newRow("the selected row") << QStringLiteral("DeleteSelectedButton")
                                      << QStringList{QStringLiteral("a@x.cn"), QStringLiteral("b@x.cn"),
                                                     QStringLiteral("c@x.cn")};
    QTest::newRow("neither") << QString()
                             << QStringList{QStringLiteral("a@x.cn"), QStringLiteral("b@x.cn"),
                                            QStringLiteral("c@x.cn"), QStringLiteral("d@x.cn")};
  }
  void deleteWithTicksAsksWhichRows() {
    QFETCH(QString, button);
    QFETCH(QStringList, left);
    // a and b are ticked and d is selected: deleting the ticked rows leaves c and d, deleting the
    // selected row leaves a, b and c.
    Fill({"a@x.cn", "b@x.cn", "c@x.cn", "d@x.cn"});
    List().SetChecked(0, true);
    List().SetChecked(1, true);
    Select({3});
    QStringList offered;
    auto answered = apptest::AnswerNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      for (QAbstractButton* b : box->buttons()) offered << b->text();
      if (button.isEmpty()) {
        box->button(QMessageBox::Cancel)->click();
      } else {
        box->findChild<QAbstractButton*>(button)->click();
      }
    });
    Click("RzToolButton3");
    QVERIFY(*answered);
    // Sorted so that the comparison does not depend on the order of the buttons.
    offered.sort();
    QCOMPARE(offered, (QStringList{QStringLiteral("删除勾选的 2 个地址"), QStringLiteral("删除选中的 1 个地址"),
                                   QStringLiteral("取消")}));
    QCOMPARE(Addresses(), left);
    QCOMPARE(CountText(), QStringLiteral("地址总数：%1").arg(left.size()));
  }

  // Every way rows come in or go: the count is the model's, not each
  // command's.
  void theCountFollowsEveryPathThatFillsTheList_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("import") << QStringLiteral("import");
    QTest::newRow("write-back") << QStringLiteral("write-back");
    QTest::newRow("resume") << QStringLiteral("resume");
    QTest::newRow("draft") << QStringLiteral("draft");
  }
  void theCountFollowsEveryPathThatFillsTheList() {
    QFETCH(QString, path);
    // The list starts with one row, so each path below must set the count anew.
    Fill({"x@x.cn"});
    QCOMPARE(CountText(), QStringLiteral("地址总数：1"));
    if (path == QStringLiteral("import")) {
      chooser_.next = Write("in.txt", "a@x.cn\r\nb@x.cn\r\n");
      apptest::AnswerNextBox(QMessageBox::Ok);
      Click("RzToolButton4");
      // 2 and not 3: the import replaced the row that was there.
      QCOMPARE(CountText(), QStringLiteral("地址总数：2"));
    } else if (path == QStringLiteral("write-back")) {
      // Three lines of the form "name<|>address"; answering Yes to RzBitBtn8's box must leave the
      // count at 3.
      window_->FailList().AppendLine("a<|>a@x.cn");
      window_->FailList().AppendLine("b<|>b@x.cn");
      window_->FailList().AppendLine("c<|>c@x.cn");
      apptest::AnswerNextBox(QMessageBox::Yes);
      window_->findChild<QAbstractButton*>(QStringLiteral("RzBitBtn8"))->click();
      QCOMPARE(CountText(), QStringLiteral("地址总数：3"));
    } else if (path == QStringLiteral("resume")) {
      // The window is closed before the journal is written, so the next window finds an unfinished
      // run.
      window_.reset();
      const QString journalPath = dir_->filePath(QStringLiteral("unfinished.sqlite"));
      {
        campaign::RunJournal journal(journalPath);
        journal.Begin({{0, "a", "a@x.cn"}, {1, "b", "b@x.cn"}, {2, "c", "c@x.cn"}, {3, "d", "d@x.cn"}},
                      campaign::MessageTemplate(), {});
      }
      window_ = Open(journalPath);
      // Opening alone loads nothing; only a Yes to OfferToResume brings the four rows in.
      QCOMPARE(CountText(), QStringLiteral("地址总数：0"));
      apptest::AnswerNextBox(QMessageBox::Yes);
      window_->OfferToResume();
      QCOMPARE(CountText(), QStringLiteral("地址总数：4"));
    } else {
      // In the new folder this finds no draft; after y the list holds x and y, and the next window
      // restores both as its draft.
      window_->RestoreDraft();
      Fill({"y@x.cn"});
      window_ = Open();
      window_->RestoreDraft();
      QCOMPARE(CountText(), QStringLiteral("地址总数：2"));
    }
  }

  void aChangedSettingIsWrittenWithoutClosing() {
    // The path is encoded with QFile::encodeName, as the ini reader takes 8-bit paths.
    const std::string ini = QFile::encodeName(Ini()).toStdString();
    const app::SettingsFields& f = window_->Settings();
    f.smtp->setText(QStringLiteral("smtp.example.org"));
    window_->RunOptions().ConnectionsEdit()->setValue(3);
    // QTRY_COMPARE retries for a while, since the write need not happen inside setText.
    QTRY_COMPARE(platform::IniFile::ReadString(ini, "SETUP", "SMTP", ""), std::string("smtp.example.org"));
    QCOMPARE(platform::IniFile::ReadString(ini, "SETUP", "CONNECTIONS", ""), std::string("3"));
    // Another change later is written too, the window still open.
    f.email->setText(QStringLiteral("me@example.org"));
    QTRY_COMPARE(platform::IniFile::ReadString(ini, "SETUP", "EMAIL", ""), std::string("me@example.org"));
  }

  // A user without a settings file gets retries; one whose file predates
  // them keeps the runs they had. Both faces read the file the window wrote.
  void retriesAreOnForANewSettingsFileOnly_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("pause");
    // No file gives 2 retries and 300 s; a file without the keys gives 0 and 30; a file that names
    // them gives its own 1 and 60.
    QTest::newRow("no file yet") << QString() << 2 << 300;
    QTest::newRow("a file without the keys") << QStringLiteral("[SETUP]\r\nSMTP=smtp.x.cn\r\n") << 0 << 30;
    QTest::newRow("a file that says") << QStringLiteral("[SETUP]\r\nRETRIES=1\r\nRETRYPAUSE=60\r\n") << 1 << 60;
  }
  void retriesAreOnForANewSettingsFileOnly() {
    QFETCH(QString, file);
    QFETCH(int, retries);
    QFETCH(int, pause);
    // The window from init is closed first, so the file written here is the one the next window
    // reads.
    window_.reset();
    if (!file.isEmpty()) Write("Setup.ini", file.toStdString());
    window_ = Open();
    QCOMPARE(window_->RunOptions().RetriesEdit()->value(), retries);
    QCOMPARE(window_->RunOptions().RetryPauseEdit()->value(), pause);
    // Closing writes the file; ReadStoredSetup must then give the same retries, with the pause in
    // milliseconds (300 becomes 300000).
    window_.reset();
    const campaign::RunOptions stored = campaign::ReadStoredSetup(QFile::encodeName(Ini()).toStdString()).run;
    QCOMPARE(stored.retries, retries);
    QCOMPARE(stored.retryPauseMs, pause * 1000);
  }

  void theDraftComesBackAfterARestart() {
    // In the new folder there is no draft to restore, and the list starts empty.
    window_->RestoreDraft();
    // Of the three columns, only 城市 remains a field name after the import.
    chooser_.next = Write("in.csv", "姓名,邮箱,城市\r\n甲,a@x.cn,北京\r\n乙,b@x.cn,上海\r\n");
    apptest::AnswerNextBox(QMessageBox::Ok);
    Click("RzToolButton4");
    List().SetChecked(0, false);
    const QString attachment = Write("report.txt", "numbers");
    campaign::ContentPanel& content = window_->Content();
    content.SubjectEdit()->setText(QStringLiteral("通知 <%城市%>"));
    content.ContentTypeEdit()->setText(QStringLiteral("text/html"));
    content.BodyMemo()->setPlainText(QStringLiteral("<p>您好</p>\n第二行"));
    content.AddAttachments({attachment});
    const std::vector<recipients::TRecipientItem> rows = List().Rows();

    // Written while the window is still open, as a crash would find it.
    const QString listDraft = dir_->filePath(QString::fromLatin1(app::Draft::kListFile));
    const QString messageDraft = dir_->filePath(QString::fromLatin1(app::Draft::kMessageFile));
    // Both draft files lie in the settings folder; QTRY waits until they are written.
    QTRY_VERIFY(QFile::exists(listDraft) && QFile::exists(messageDraft));
    // The list draft must be readable neither by the group nor by others.
    QCOMPARE(QFile(listDraft).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    window_ = Open();
    // A new window starts with an empty list until RestoreDraft is called.
    QCOMPARE(List().Count(), 0);
    window_->RestoreDraft();
    QCOMPARE(List().Rows(), rows);
    QCOMPARE(List().FieldNames(), (std::vector<std::string>{"城市"}));
    // The first row was unticked by hand, so the ticks come back as false, true.
    QCOMPARE(Ticks(), (QList<bool>{false, true}));
    campaign::ContentPanel& again = window_->Content();
    QCOMPARE(again.SubjectEdit()->text(), QStringLiteral("通知 <%城市%>"));
    QCOMPARE(again.ContentTypeEdit()->text(), QStringLiteral("text/html"));
    QCOMPARE(again.BodyMemo()->toPlainText(), QStringLiteral("<p>您好</p>\n第二行"));
    QCOMPARE(again.AttachmentFiles().Files().size(), std::size_t{1});
    QCOMPARE(again.AttachmentFiles().Files().front().path, attachment);
  }

  // Texts with the draft's own separators in them come back byte for byte.
  void theDraftListKeepsEveryByte() {
    // The rows hold a tab, a backslash, CR LF, an empty name and a literal backslash-t, and one
    // field name holds a tab.
    TRecipientList list;
    list.ReplaceRows({{"tab\there", "a@x.cn", true, 0, {}, {"back\\slash", "two\r\nlines"}},
                      {"", "b@x.cn", false, 0, {}, {}},
                      {"\\t", "c@x.cn", true, 0, {}, {"", "last"}}},
                     {"one\tfield", "two"});
    TRecipientList back;
    app::ApplyDraftList(app::DraftListBytes(list), back);
    QCOMPARE(back.Rows(), list.Rows());
    QCOMPARE(back.FieldNames(), list.FieldNames());

    TRecipientList empty;
    // Applying an empty draft over the full list must clear both rows and field names.
    app::ApplyDraftList(app::DraftListBytes(empty), back);
    QCOMPARE(back.Count(), 0);
    QVERIFY(back.FieldNames().empty());
    // Bytes that are not in the draft's form make ApplyDraftList throw.
    QVERIFY_THROWS_EXCEPTION(std::exception, app::ApplyDraftList("a@x.cn\r\n", back));
  }
};

// Registered when the program starts, like every test object the main runs.
apptest::RegisterTest<FirstUseWindowTest> registered;

}  // namespace

#include "FirstUseWindowTest.moc"
