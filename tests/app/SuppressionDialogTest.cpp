/*
 * Drives the suppression dialog over a list kept in a temporary SQLite file. init fills the list
 * with two entries and two pending messages, builds the dialog, and finds its two tables by object
 * name. Each test calls the dialog's public methods and checks both the tables and the list behind
 * them. cleanup resets the dialog before the list it was built on.
 */
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/suppression/SuppressionDialog.h"
#include "campaign/SuppressionList.h"
#include "platform/qt/TextBoundary.h"
#include "tests/support/BoxAnswerer.h"

namespace {

// Texts of one column, top row first; every cell in it must have an item.
QStringList Column(const QTableWidget* table, int column) {
  QStringList cells;
  for (int row = 0; row < table->rowCount(); ++row) cells << table->item(row, column)->text();
  return cells;
}

// The list on screen: what it shows, and its commands reaching the list.
class SuppressionDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    folder_ = std::make_unique<QTemporaryDir>();
    list_ = std::make_unique<campaign::SuppressionList>(folder_->filePath(QStringLiteral("s.sqlite")));
    list_->Add("li@x.cn", campaign::SuppressionKind::Unsubscribed, "<1@x.cn>");
    list_->Add("wang@y.cn", campaign::SuppressionKind::HardBounce, platform::qt::FromQString(QStringLiteral("春季活动")));
    list_->AddPending("zhao@x.cn", platform::qt::FromQString(QStringLiteral("请不要再发了")), "<2@x.cn>");
    list_->AddPending("qian@x.cn", "out of office", "<3@x.cn>");
    dialog_ = std::make_unique<app::suppression::SuppressionDialog>(*list_);
    entries_ = dialog_->findChild<QTableWidget*>(QStringLiteral("TableSuppressed"));
    pending_ = dialog_->findChild<QTableWidget*>(QStringLiteral("TablePending"));
    QVERIFY(entries_ != nullptr && pending_ != nullptr);
  }
  void cleanup() {
    dialog_.reset();
    list_.reset();
  }

  void ShowsTheListAndSearchesIt() {
    QCOMPARE(Column(entries_, 0), (QStringList{QStringLiteral("li@x.cn"), QStringLiteral("wang@y.cn")}));
    QCOMPARE(Column(entries_, 1), (QStringList{QStringLiteral("退订"), QStringLiteral("硬退信")}));
    // The third argument of Add shows in column 3, and a pending message's text in column 1 of the
    // pending table.
    QCOMPARE(Column(entries_, 3).at(1), QStringLiteral("春季活动"));
    QCOMPARE(Column(pending_, 1).at(0), QStringLiteral("请不要再发了"));
    // Setting the search text filters at once, with no button, here matching the note 春季活动.
    dialog_->findChild<QLineEdit*>(QStringLiteral("EditSearch"))->setText(QStringLiteral("春季"));
    QCOMPARE(Column(entries_, 0), QStringList{QStringLiteral("wang@y.cn")});
  }

  void AddsAndRemoves() {
    dialog_->AddAddress(QStringLiteral(" New@X.CN "));
    QVERIFY(list_->Contains("New@x.cn"));
    entries_->selectRow(0);
    support::BoxAnswerer yes(QMessageBox::Yes);
    dialog_->RemoveSelected();
    QVERIFY(!list_->Contains("New@x.cn"));
    QCOMPARE(entries_->rowCount(), 2);
  }

  // 加入名单 puts the sender of a pending message on the list; 忽略 only
  // drops the message.
  void DecidesPendingEntries() {
    pending_->selectRow(0);
    dialog_->DecidePending(true);
    QVERIFY(list_->Contains("zhao@x.cn"));
    QCOMPARE(Column(pending_, 0), QStringList{QStringLiteral("qian@x.cn")});
    pending_->selectRow(0);
    // Ignoring drops the message without listing its sender, leaving the pending table empty.
    dialog_->DecidePending(false);
    QVERIFY(!list_->Contains("qian@x.cn"));
    QCOMPARE(pending_->rowCount(), 0);
  }

  void ExportsAndImports() {
    const QString file = folder_->filePath(QStringLiteral("list.csv"));
    dialog_->ExportFile(file);
    campaign::SuppressionList other(folder_->filePath(QStringLiteral("other.sqlite")));
    app::suppression::SuppressionDialog second(other);
    support::BoxAnswerer ok(QMessageBox::Ok);
    second.ImportFile(file);
    // The second list must hold the same entries; the box reports 2, the listed addresses only,
    // not the pending ones.
    QCOMPARE(other.Search(""), list_->Search(""));
    QCOMPARE(ok.Texts(), QStringList{QStringLiteral("已导入 2 个地址。")});
  }

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<campaign::SuppressionList> list_;
  std::unique_ptr<app::suppression::SuppressionDialog> dialog_;
  QTableWidget* entries_ = nullptr;
  QTableWidget* pending_ = nullptr;
};

const apptest::RegisterTest<SuppressionDialogTest> registerSuppressionDialog;

}  // namespace

#include "SuppressionDialogTest.moc"
