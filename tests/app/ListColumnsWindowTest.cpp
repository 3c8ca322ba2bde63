// A list's other columns in the real window: shown and hidden in the list,
// offered by 插入字段, stepped through in 预览, and given to a run as
// bulkmail-send gives them for the same file.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/campaign/CampaignSender.h"
#include "app/campaign/ContentPanel.h"
#include "app/campaign/LookBeforeSend.h"
#include "cli/ListFile.h"
#include "recipients/RecipientList.h"
#include "app/recipients/RecipientCommands.h"
#include "tests/support/BoxAnswerer.h"

namespace {

using recipients::TRecipientList;

constexpr const char* kTable =
    "姓名,邮箱,公司,城市\r\n"
    "张三,zs@x.cn,甲公司,北京\r\n"
    "李四,ls@x.cn,\"乙, 丙\",\r\n"
    "重复,ZS@x.cn,丁,广州\r\n"
    "坏,not-an-address,戊,深圳\r\n"
    "王五,ww@x.cn,,上海\r\n";

// Every slot gets a new window, built by init from a Setup.ini in dir_ and the fake chooser, and
// destroyed by cleanup. Files in dir_ outlive the slots, so a file written under the same name is
// overwritten.
class ListColumnsWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  // The fake chooser hands out next as the path of the next open or save and records the filter it
  // was given. init resets it so that nothing carries over between slots.
  apptest::FakeChooser chooser_;
  std::unique_ptr<app::TfrmMain> window_;

  // Writes the bytes unchanged under dir_ and returns the full path, ready for chooser_.next or
  // for a data row.
  QString Write(const char* name, const std::string& bytes) {
    const QString path = dir_.filePath(QString::fromUtf8(name));
    apptest::WriteBytes(path, bytes);
    return path;
  }

  // 从文件导入 as the user does it, the summary answered.
  void Import(const QString& path) {
    // The box answerer lives until Import returns, so the summary box that follows the import gets
    // Ok instead of blocking the test.
    support::BoxAnswerer boxes(QMessageBox::Ok);
    // This must be set before ImportFromFile runs, because the command takes its path from the
    // chooser.
    chooser_.next = path;
    window_->Commands().ImportFromFile();
  }

  TRecipientList& List() { return window_->Recipients(); }
  // Looked up by object name under the central widget. findChild gives null if the name is absent.
  QTreeView* View() { return window_->centralWidget()->findChild<QTreeView*>(QStringLiteral("ListView1")); }

 private slots:
  void init() {
    chooser_ = apptest::FakeChooser();
    const QString ini = Write("Setup.ini", "[SETUP]\r\nSMTP=smtp.x.cn\r\nEMAIL=me@x.cn\r\nSENDER=me\r\n");
    app::TfrmMain::Options options;
    options.settingsPath = ini;
    options.chooser = &chooser_;
    // Any request to open a file in the shell reports success without starting anything.
    options.shellOpen = [](const QString&) { return true; };
    window_ = std::make_unique<app::TfrmMain>(options);
  }
  void cleanup() { window_.reset(); }

  // In kTable, 姓名 and 邮箱 fill the fixed columns, so only 公司 and 城市 come after kColumnCount. The
  // toggle hides just those, while name, address and result stay visible.
  void OtherColumnsShowAndHideWhileTheResultStays() {
    Import(Write("a.csv", kTable));
    QTreeView* view = View();
    QCOMPARE(List().columnCount(), TRecipientList::kColumnCount + 2);
    QCOMPARE(List().headerData(TRecipientList::kColumnCount, Qt::Horizontal).toString(), QStringLiteral("公司"));
    QVERIFY(!view->isColumnHidden(TRecipientList::kColumnCount));
    // The toggle is an action of the header itself. With ActionsContextMenu it appears in the
    // header's right-click menu.
    auto* toggle = view->header()->findChild<QAction*>(QStringLiteral("ShowOtherColumns"));
    QVERIFY(toggle != nullptr);
    QVERIFY(view->header()->actions().contains(toggle));
    QCOMPARE(view->header()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(toggle->text(), QStringLiteral("显示其他列"));

    // The other columns start shown, so the first trigger hides them.
    toggle->trigger();
    QVERIFY(view->isColumnHidden(TRecipientList::kColumnCount));
    QVERIFY(view->isColumnHidden(TRecipientList::kColumnCount + 1));
    for (int column : {TRecipientList::kNameColumn, TRecipientList::kAddressColumn, TRecipientList::kResultColumn}) {
      QVERIFY(!view->isColumnHidden(column));
    }
    // The next list's columns come hidden too, until they are shown again.
    Import(Write("b.csv", "邮箱,备注\r\nx@x.cn,一\r\n"));
    QCOMPARE(List().columnCount(), TRecipientList::kColumnCount + 1);
    QVERIFY(view->isColumnHidden(TRecipientList::kColumnCount));
    toggle->trigger();
    QVERIFY(!view->isColumnHidden(TRecipientList::kColumnCount));
    // A shown column of zero width would still be invisible, so its width is checked as well.
    QVERIFY(view->columnWidth(TRecipientList::kColumnCount) > 0);
  }

  // The three rows are a CSV with quoting, duplicates and bad addresses, a GBK text made by
  // apptest::Ansi whose first column 编号 is not a name column, and a workbook from the test data
  // directory.
  void BothFacesGiveARunTheSameRowsAndFields_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("CSV with a header") << Write("t.csv", kTable);
    QTest::newRow("GBK text, the name column unnamed")
        << Write("g.txt", apptest::Ansi("编号,邮箱,城市\r\n1,zs@x.cn,北京\r\n2,ls@x.cn,\r\n"));
    QTest::newRow("workbook") << QStringLiteral(BULKMAIL_TEST_DATA_DIR "/recipients.xlsx");
  }
  // The window's rows and field names are compared with what cli::LoadRecipientFile reads from the
  // same path. Index, name, address and values must match row by row, in order.
  void BothFacesGiveARunTheSameRowsAndFields() {
    QFETCH(QString, path);
    Import(path);
    // CheckedRunRows takes only checked rows, so every row is checked first.
    List().CheckAll();
    const std::vector<campaign::RunRow> window = campaign::CheckedRunRows(List());
    const std::vector<std::string> windowFields = window_->Sender().MessageSnapshot().fieldNames;
    const cli::LoadedList command = cli::LoadRecipientFile(path);
    // Without this, two empty field lists would compare equal and let the test pass.
    QVERIFY(!windowFields.empty());
    QCOMPARE(command.fieldNames, windowFields);
    QCOMPARE(command.rows.size(), window.size());
    for (size_t i = 0; i < window.size(); ++i) {
      QCOMPARE(command.rows[i].index, window[i].index);
      QCOMPARE(command.rows[i].name, window[i].name);
      QCOMPARE(command.rows[i].address, window[i].address);
      QCOMPARE(command.rows[i].values, window[i].values);
    }
  }

  void InsertFieldOffersTheListsColumns() {
    Import(Write("a.csv", kTable));
    campaign::ContentPanel& content = window_->Content();
    QToolButton* button = window_->findChild<QToolButton*>(QStringLiteral("InsertFieldButton"));
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("插入字段"));
    QMenu* menu = button->menu();
    QVERIFY(menu != nullptr);
    // The menu is filled when it is about to show, so the signal is emitted by hand before its
    // actions are read.
    emit menu->aboutToShow();
    QStringList offered;
    for (QAction* action : menu->actions()) offered << action->text();
    QCOMPARE(offered, (QStringList{QStringLiteral("姓名"), QStringLiteral("mail"), QStringLiteral("公司"),
                                   QStringLiteral("城市")}));

    // The cursor is moved past the greeting so that each inserted field lands at the end.
    // Triggering 公司 (index 2) and then mail (index 1) appends <%公司%><%mail%>.
    content.BodyMemo()->setPlainText(QStringLiteral("您好，"));
    content.BodyMemo()->moveCursor(QTextCursor::End);
    menu->actions().at(2)->trigger();
    menu->actions().at(1)->trigger();
    QCOMPARE(content.BodyMemo()->toPlainText(), QStringLiteral("您好，<%公司%><%mail%>"));
  }

  // Preview opens on the selected row, index 1, which shows as 第 2 / 3. Next goes to the last row,
  // where next becomes disabled. Two previous steps go to the first row, where previous becomes
  // disabled.
  void PreviewStepsThroughTheRows() {
    Import(Write("a.csv", kTable));
    QCOMPARE(List().Count(), 3);
    View()->selectionModel()->select(List().index(1, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QStringList seen;
    // Both flags start true, so the later checks fail if the callback never runs.
    bool previousAtFirst = true;
    bool nextAtLast = true;
    // The callback runs once the preview dialog is up. answered tells whether it ran at all.
    const auto answered = apptest::AnswerNextModal([&](QWidget* dialog) {
      const auto to = [dialog] { return dialog->findChild<QLabel*>(QStringLiteral("PreviewTo"))->text(); };
      const auto place = [dialog] { return dialog->findChild<QLabel*>(QStringLiteral("PreviewPosition"))->text(); };
      auto* previous = dialog->findChild<QPushButton*>(QStringLiteral("PreviewPrevious"));
      auto* next = dialog->findChild<QPushButton*>(QStringLiteral("PreviewNext"));
      seen << place() + to();
      next->click();
      seen << place() + to();
      nextAtLast = next->isEnabled();
      previous->click();
      previous->click();
      seen << place() + to();
      previousAtFirst = previous->isEnabled();
      // Closing the dialog ends its modal loop, so Preview() can return.
      dialog->close();
    });
    window_->LookBeforeSend().Preview();
    QVERIFY(*answered);
    QCOMPARE(seen, (QStringList{QStringLiteral("第 2 / 3 个ls@x.cn"), QStringLiteral("第 3 / 3 个ww@x.cn"),
                                QStringLiteral("第 1 / 3 个zs@x.cn")}));
    QVERIFY(!nextAtLast);
    QVERIFY(!previousAtFirst);
  }

  // A list that has extra columns is saved through the table filter. Importing the saved file
  // again must give the same field names, and the same names, addresses and values row by row.
  void SavingAListWithColumnsAsksForATable() {
    Import(Write("a.csv", kTable));
    const QString saved = dir_.filePath(QStringLiteral("saved.csv"));
    chooser_.next = saved;
    window_->Commands().SaveToFile();
    QCOMPARE(chooser_.lastFilter, QString::fromUtf8(recipients::RecipientCommands::kTableFilter));
    const std::vector<std::string> fields = List().FieldNames();
    // The rows are taken before the saved file is imported again, because that import replaces the
    // list. CheckAll has to precede CheckedRunRows.
    const std::vector<campaign::RunRow> before = [&] {
      List().CheckAll();
      return campaign::CheckedRunRows(List());
    }();
    Import(saved);
    List().CheckAll();
    QCOMPARE(List().FieldNames(), fields);
    const std::vector<campaign::RunRow> after = campaign::CheckedRunRows(List());
    QCOMPARE(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      QCOMPARE(after[i].name, before[i].name);
      QCOMPARE(after[i].address, before[i].address);
      QCOMPARE(after[i].values, before[i].values);
    }
  }
};

// Built at static initialisation, like the registrations in MainWindowTest. This file has no
// QTEST_MAIN of its own.
const apptest::RegisterTest<ListColumnsWindowTest> registerListColumns;

}  // namespace

#include "ListColumnsWindowTest.moc"
