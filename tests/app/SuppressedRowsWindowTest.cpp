// Rows whose address gets no more mail, as the real window shows them
// after an import: unticked, greyed, the entry's kind in 结果, passed over
// by 全选 and 反向选择; from a file and from a send log written back.
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/recipients/RecipientCommands.h"
#include "app/recipients/SendLogView.h"
#include "campaign/SuppressionList.h"
#include "recipients/RecipientItem.h"
#include "recipients/RecipientList.h"
#include "tests/support/BoxAnswerer.h"

namespace {

using campaign::SuppressionKind;
using recipients::TRecipientList;

// An address as the suppression list is given it, with the kind of entry it is listed as.
struct Listed {
  const char* address;
  SuppressionKind kind;
};

// As the list holds them: the domain's case does not count, the user
// part's does.
constexpr Listed kListed[] = {
    {"gone@x.cn", SuppressionKind::HardBounce},
    {"quit@x.cn", SuppressionKind::Unsubscribed},
    {"soft@x.cn", SuppressionKind::RepeatedSoftBounce},
    {"hand@x.cn", SuppressionKind::Manual},
    {"Bob@x.cn", SuppressionKind::Manual},
};

// The rows of every import below, and what 结果 shows for each.
struct Expected {
  const char* address;
  const char* result;  // empty: not listed
};
const Expected kRows[] = {
    {"zs@x.cn", ""},
    {"gone@X.CN", "已退信（硬退信）"},
    {"quit@x.cn", "已退订"},
    {"bob@x.cn", ""},
    {"soft@x.cn", "已退信（多次软退信）"},
    {"hand@x.cn", "已手动排除"},
};

class SuppressedRowsWindowTest : public QObject {
  Q_OBJECT

 private:
  // One folder for the object's lifetime; init writes Setup.ini into it again before each test
  // function.
  QTemporaryDir dir_;
  apptest::FakeChooser chooser_;
  std::unique_ptr<app::TfrmMain> window_;
  // Opened at the default path rather than in the temporary folder, so cleanup must remove every
  // address init added.
  std::unique_ptr<campaign::SuppressionList> suppression_;

  TRecipientList& List() { return window_->Recipients(); }

  // Checks each row in import order: address, the suppressed role on both the result and name
  // columns, and the 结果 text. Listed rows also need an unticked box and a tooltip naming the list.
  void ExpectMarked(const char* how) {
    QCOMPARE(List().Count(), static_cast<int>(std::size(kRows)));
    for (int row = 0; row < List().Count(); ++row) {
      const Expected& expected = kRows[row];
      const QString where = QStringLiteral("%1, row %2").arg(QString::fromUtf8(how)).arg(row);
      QCOMPARE(std::string(List().Address(row)), std::string(expected.address));
      // A row counts as listed when its expected 结果 text is not empty.
      const bool listed = *expected.result != '\0';
      const QModelIndex result = List().index(row, TRecipientList::kResultColumn);
      QVERIFY2(List().data(result, TRecipientList::kSuppressedRole).toBool() == listed, qPrintable(where));
      QVERIFY2(List().index(row, TRecipientList::kNameColumn).data(TRecipientList::kSuppressedRole).toBool() == listed,
               qPrintable(where));
      QCOMPARE(List().data(result).toString(), QString::fromUtf8(expected.result));
      if (listed) {
        QVERIFY2(!List().Checked(row), qPrintable(where));
        QVERIFY2(List().data(result, Qt::ToolTipRole).toString().contains(QStringLiteral("退订与退信名单")),
                 qPrintable(where));
      }
    }
    // 全选 and 反向选择 leave them out; the others are ticked as usual.
    List().CheckAll();
    for (int row = 0; row < List().Count(); ++row) QCOMPARE(List().Checked(row), *kRows[row].result == '\0');
    List().UncheckAll();
    // Unticking all first means inversion starts from no ticks, so its outcome is known.
    List().InvertChecks();
    for (int row = 0; row < List().Count(); ++row) QCOMPARE(List().Checked(row), *kRows[row].result == '\0');
  }

 private slots:
  void init() {
    chooser_ = apptest::FakeChooser();
    const QString ini = dir_.filePath(QStringLiteral("Setup.ini"));
    apptest::WriteBytes(ini, "[SETUP]\r\nSMTP=smtp.x.cn\r\nEMAIL=me@x.cn\r\nSENDER=me\r\n");
    suppression_ = std::make_unique<campaign::SuppressionList>(campaign::SuppressionList::DefaultPath());
    // The entries go in before the window is built, so every import in the tests meets them.
    for (const Listed& listed : kListed) suppression_->Add(listed.address, listed.kind, "test");
    app::TfrmMain::Options options;
    options.settingsPath = ini;
    options.chooser = &chooser_;
    options.shellOpen = [](const QString&) { return true; };
    window_ = std::make_unique<app::TfrmMain>(options);
  }
  void cleanup() {
    // The window goes first; then the added entries are taken off the default list so they do not
    // stay for later tests or runs.
    window_.reset();
    for (const Listed& listed : kListed) suppression_->Remove(listed.address);
    suppression_.reset();
  }

  void FileImportMarksListedRows() {
    std::string table = "姓名,邮箱\r\n";
    // A CSV with a header row and one row per expected address, in kRows order.
    for (const Expected& row : kRows) table += std::string("某人,") + row.address + "\r\n";
    const QString path = dir_.filePath(QStringLiteral("list.csv"));
    apptest::WriteBytes(path, table);
    support::BoxAnswerer boxes(QMessageBox::Ok);
    // The import takes its file from the fake chooser's next path.
    chooser_.next = path;
    window_->Commands().ImportFromFile();
    ExpectMarked("file");
  }

  void LogWrittenBackMarksListedRows() {
    for (const Expected& row : kRows) window_->SuccessList().AppendLine(recipients::AddressLine({"someone", row.address}));
    support::BoxAnswerer yes(QMessageBox::Yes);
    // With the success log filled, the button found as RzBitBtn7 is clicked; each box it raises is
    // answered Yes.
    window_->findChild<QPushButton*>(QStringLiteral("RzBitBtn7"))->click();
    ExpectMarked("log");
  }

  void ANewImportForgetsTheMarks() {
    window_->SuccessList().AppendLine(recipients::AddressLine({"someone", "gone@x.cn"}));
    support::BoxAnswerer yes(QMessageBox::Yes);
    window_->findChild<QPushButton*>(QStringLiteral("RzBitBtn7"))->click();
    QVERIFY(List().Suppressed(0));
    // Taken off the list, the address is an ordinary row at the next import.
    suppression_->Remove("gone@x.cn");
    // The same log is imported again; one row, not two, shows the new import replaced the old
    // rows, and its mark is gone.
    window_->findChild<QPushButton*>(QStringLiteral("RzBitBtn7"))->click();
    QCOMPARE(List().Count(), 1);
    QVERIFY(!List().Suppressed(0));
    QVERIFY(List().data(List().index(0, TRecipientList::kResultColumn)).toString().isEmpty());
  }
};

apptest::RegisterTest<SuppressedRowsWindowTest> registered;

}  // namespace

#include "SuppressedRowsWindowTest.moc"
