/*
 * Tests TRecipientList, a flat Qt item model of recipient rows, along with the status pictures it
 * shows, the helpers that set up a tree view over it, and the RowStore beneath it. Most tests fill
 * a list with FillRows and then read it back through the model's roles. QSignalSpy counts the
 * dataChanged, rowsInserted and modelReset signals each command sends, because views depend on how
 * narrow those signals are. The view tests open real windows and click and grab them, so they need
 * a QApplication with a screen. The last model test runs QAbstractItemModelTester while rows are
 * added, changed and removed.
 */
#include "recipients/RecipientList.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/System.h"
#include "app/recipients/RecipientListView.h"
#include "app/recipients/StatusPictures.h"

namespace recipients {
namespace {

// Turns a UTF-8 literal into the bytes of the GBK code page, the form names are stored in when the
// system is Simplified Chinese, so tests can check that the model decodes them back.
std::string Gbk(const char* utf8) { return platform::CodePage::Get(platform::CodePage::Kind::Gbk).FromUtf8(utf8); }

// Rows "r0".."r{n-1}" with addresses "r0@x"...
void FillRows(TRecipientList& list, int n) {
  // All rows go in through a single AppendRows call, which AppendRowsKeepsOrderWithOneReset shows
  // sends one reset rather than one insert per row.
  std::vector<TRecipientItem> rows;
  for (int i = 0; i < n; ++i) {
    const std::string name = "r" + std::to_string(i);
    rows.push_back({name, name + "@x"});
  }
  list.AppendRows(std::move(rows));
}

std::vector<bool> Checks(const TRecipientList& list) {
  std::vector<bool> checks;
  for (const TRecipientItem& row : list.Rows()) checks.push_back(row.checked);
  return checks;
}

std::vector<std::string> Names(const TRecipientList& list) {
  std::vector<std::string> names;
  for (const TRecipientItem& row : list.Rows()) names.push_back(row.name);
  return names;
}

TEST(RecipientList, NewRowIsUncheckedWithTheBlueDot) {
  // The scoped system stays Simplified Chinese until the end of the test, so the model reads
  // stored names as GBK and the QString comparisons below come out equal.
  platform::ScopedSystem chinese(platform::ScopedSystem::SimplifiedChinese());
  TRecipientList list;
  QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
  // The spaces around the address must be stored and shown unchanged, since the model does not
  // trim.
  list.Append(Gbk("张三"), " z@x ");
  list.Append("", "z@x");

  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(inserted.count(), 2);
  // A new row starts unchecked with status picture 0.
  EXPECT_EQ(list.Row(0), (TRecipientItem{Gbk("张三"), " z@x ", false, 0}));
  const QModelIndex name = list.index(0, 0);
  const QModelIndex address = list.index(0, 1);
  EXPECT_EQ(list.data(name).toString(), QStringLiteral("张三"));
  EXPECT_EQ(list.data(address).toString(), QStringLiteral(" z@x "));
  EXPECT_EQ(list.data(list.index(1, 0)).toString(), QString());
  EXPECT_EQ(list.data(name, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
  // No pictures are set yet, so the decoration role gives an invalid QVariant rather than an empty
  // pixmap.
  EXPECT_FALSE(list.data(name, Qt::DecorationRole).isValid()) << "a list without a screen draws nothing";
  list.SetPictures(StatusPictureVariant);
  // Comparing cacheKey checks that the model hands out the very pixmap StatusPicture returns, not
  // just a pixmap with the same pixels.
  EXPECT_EQ(list.data(name, Qt::DecorationRole).value<QPixmap>().cacheKey(), StatusPicture(0).cacheKey());
  // Only the name column, column 0, has a check box and a picture.
  EXPECT_FALSE(list.data(address, Qt::CheckStateRole).isValid());
  EXPECT_FALSE(list.data(address, Qt::DecorationRole).isValid());
}

TEST(RecipientList, ColumnsAndFlags) {
  TRecipientList list;
  list.Append("a", "a@x");
  // The third column, column 2, is the result column that SetOutcome fills.
  EXPECT_EQ(list.columnCount(), 3);
  EXPECT_EQ(list.headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
  EXPECT_EQ(list.headerData(1, Qt::Horizontal).toString(), QStringLiteral("邮件地址"));
  EXPECT_EQ(list.headerData(2, Qt::Horizontal).toString(), QStringLiteral("结果"));
  const Qt::ItemFlags name = list.flags(list.index(0, 0));
  const Qt::ItemFlags address = list.flags(list.index(0, 1));
  EXPECT_TRUE(name.testFlag(Qt::ItemIsUserCheckable));
  EXPECT_FALSE(address.testFlag(Qt::ItemIsUserCheckable));
  // Both data columns can be selected but not edited; only the check box in column 0 can change.
  for (Qt::ItemFlags flags : {name, address}) {
    EXPECT_TRUE(flags.testFlag(Qt::ItemIsSelectable));
    EXPECT_FALSE(flags.testFlag(Qt::ItemIsEditable));
  }
}

// A campaign's outcome shows in the result column and as the tooltip of
// every cell of the row; without one the cells show their own text.
TEST(RecipientList, OutcomeShowsInTheResultColumnAndTooltip) {
  TRecipientList list;
  list.Append("a", "a@x");
  // Before an outcome is set, the tooltip of a cell is that cell's own text.
  EXPECT_EQ(list.data(list.index(0, 1), Qt::ToolTipRole).toString(), QStringLiteral("a@x"));
  // The reason is passed as UTF-8 bytes, and the test expects it to come back as the QString on
  // the next line. Names, by contrast, are decoded with the system code page.
  list.SetOutcome(0, kStatusFailed, "\xe8\xae\xa4\xe8\xaf\x81\xe5\xa4\xb1\xe8\xb4\xa5 (535 5.7.8)");
  const QString reason = QStringLiteral("认证失败 (535 5.7.8)");
  EXPECT_EQ(list.data(list.index(0, 2)).toString(), reason);
  for (int column = 0; column < 3; ++column) EXPECT_EQ(list.data(list.index(0, column), Qt::ToolTipRole).toString(), reason);
  EXPECT_EQ(list.Row(0).statusImage, kStatusFailed);
  // The outcome changes only the result text and the tooltips; the address cell keeps its text.
  EXPECT_EQ(list.data(list.index(0, 1)).toString(), QStringLiteral("a@x"));
}

TEST(RecipientList, UserCheckGoesThroughSetData) {
  TRecipientList list;
  list.Append("a", "a@x");
  QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
  // A view's click on the check box arrives by this route. It must report success and send exactly
  // one dataChanged.
  EXPECT_TRUE(list.setData(list.index(0, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(list.Row(0).checked);
  EXPECT_EQ(changed.count(), 1);
  // setData refuses a check state on a column with no box, and refuses any edit of the text; both
  // return false and leave the row as it was.
  EXPECT_FALSE(list.setData(list.index(0, 1), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_FALSE(list.setData(list.index(0, 0), QStringLiteral("x"), Qt::EditRole));
  EXPECT_TRUE(list.Row(0).checked);
  EXPECT_EQ(list.Row(0).name, "a");
}

// The campaign changes one picture at a time: the signal must name only
// that row and the picture.
TEST(RecipientList, StatusPictureChangeSignalsOneRow) {
  TRecipientList list;
  list.SetPictures(StatusPictureVariant);
  FillRows(list, 5);
  QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
  // Changing one row's picture must send dataChanged for exactly cell (3, 0) with only
  // DecorationRole, so views fetch nothing else again.
  list.SetStatusImage(3, 2);
  ASSERT_EQ(changed.count(), 1);
  const QList<QVariant> args = changed.front();
  EXPECT_EQ(args[0].toModelIndex(), list.index(3, 0));
  EXPECT_EQ(args[1].toModelIndex(), list.index(3, 0));
  EXPECT_EQ(args[2].value<QList<int>>(), QList<int>{Qt::DecorationRole});
  EXPECT_EQ(list.data(list.index(3, 0), Qt::DecorationRole).value<QPixmap>().cacheKey(), StatusPicture(2).cacheKey());
}

TEST(RecipientList, SetNameAndAddressKeepTheRest) {
  TRecipientList list;
  FillRows(list, 3);
  // Set a check mark and a picture first, so the test can show that renaming keeps them.
  list.SetChecked(1, true);
  list.SetStatusImage(1, 1);
  QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
  list.SetName(1, "new");
  list.SetAddress(1, "new@x");
  EXPECT_EQ(list.Row(1), (TRecipientItem{"new", "new@x", true, 1}));
  // SetName and SetAddress each send one dataChanged.
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"r0", "new", "r2"}));
}

// Each case gives the check marks before the commands and the marks expected after CheckAll,
// UncheckAll and InvertChecks.
struct CheckCase {
  const char* what;
  std::vector<bool> before;
  std::vector<bool> all, none, inverted;
};

TEST(RecipientList, CheckAllNoneInvert) {
  const CheckCase cases[] = {
      {"mixed", {true, false, true}, {true, true, true}, {false, false, false}, {false, true, false}},
      {"one row", {false}, {true}, {false}, {true}},
      {"empty", {}, {}, {}, {}},
  };
  for (const CheckCase& c : cases) {
    TRecipientList list;
    FillRows(list, static_cast<int>(c.before.size()));
    for (size_t i = 0; i < c.before.size(); ++i) list.SetChecked(static_cast<int>(i), c.before[i]);
    // Inverting twice must bring back the starting marks. The empty case shows that every command
    // works on a list with no rows.
    list.InvertChecks();
    EXPECT_EQ(Checks(list), c.inverted) << c.what;
    list.InvertChecks();
    EXPECT_EQ(Checks(list), c.before) << c.what;
    list.CheckAll();
    EXPECT_EQ(Checks(list), c.all) << c.what;
    list.UncheckAll();
    EXPECT_EQ(Checks(list), c.none) << c.what;
  }
}

// CheckAll sends a single dataChanged that covers rows 0 to 3 of column 0, not one signal per row,
// and leaves the pictures alone.
TEST(RecipientList, CheckCommandsLeavePicturesAndSignalOnce) {
  TRecipientList list;
  FillRows(list, 4);
  list.SetStatusImage(2, 2);
  QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
  list.CheckAll();
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.front()[0].toModelIndex(), list.index(0, 0));
  EXPECT_EQ(changed.front()[1].toModelIndex(), list.index(3, 0));
  EXPECT_EQ(list.Row(2).statusImage, 2);
}

// A row marked as getting no more mail keeps its mark, and stays unticked
// under 全选 and 反向选择, however many rows before it go; a new list
// forgets the marks.
TEST(RecipientList, SuppressedRowsFollowRemovalsAndStayUnticked) {
  // Both runs use the same marks but remove different sets of rows, so the marks must follow the
  // rows whichever way RemoveRows reports the change.
  for (const int many : {0, 1}) {
    TRecipientList list;
    FillRows(list, 80);
    list.CheckAll();
    // Rows 3 and 70 get the text "gone" in their result column. Because every row was checked just
    // before, the Checked test below also shows that marking a row unticks it.
    list.MarkSuppressed({{3, "gone", ""}, {70, "gone", ""}});
    EXPECT_EQ(list.data(list.index(70, TRecipientList::kResultColumn)).toString(), QStringLiteral("gone"));
    // Rows 0 to 2, and with `many` every odd row from 11 on too: one
    // removal per block, or a reset.
    std::vector<int> removed = {0, 1, 2};
    if (many == 1)
      for (int row = 11; row < 80; row += 2) removed.push_back(row);
    list.RemoveRows(removed);
    // Worked example: with many == 0, only rows 0 to 2 go before row 70, so it moves to 67. With
    // many == 1, the odd rows 11 to 69 also go, which is 30 more rows; 70 − 33 gives 37. Row 3
    // becomes row 0 in both runs.
    const int moved = many == 1 ? 37 : 67;  // where row 70 went
    for (int row = 0; row < list.Count(); ++row) {
      const bool suppressed = row == 0 || row == moved;
      EXPECT_EQ(list.Suppressed(row), suppressed) << many << " " << row;
      EXPECT_EQ(list.index(row, 0).data(TRecipientList::kSuppressedRole).toBool(), suppressed) << many << " " << row;
      EXPECT_EQ(list.Checked(row), !suppressed) << many << " " << row;
    }
    // Inverting twice must still leave the suppressed rows unticked; InvertChecks never ticks
    // them.
    list.InvertChecks();
    list.InvertChecks();
    EXPECT_FALSE(list.Checked(0));
    EXPECT_FALSE(list.Checked(moved));
    FillRows(list, 1);  // appended rows carry no mark
    EXPECT_FALSE(list.Suppressed(list.Count() - 1));
    // ReplaceRows starts a new list, so no marks carry over.
    list.ReplaceRows(std::vector<TRecipientItem>{{"a", "a@x"}});
    EXPECT_FALSE(list.Suppressed(0));
  }
}

struct RemoveCase {
  const char* what;
  int rows;
  std::vector<int> remove;
  std::vector<std::string> left;
};

TEST(RecipientList, RemoveRows) {
  std::vector<int> everyOther;
  std::vector<std::string> odd;
  // This builds the case for 200 rows: remove the even indexes and keep the names of the odd rows.
  for (int i = 0; i < 200; ++i) (i % 2 == 0 ? everyOther.push_back(i) : odd.push_back("r" + std::to_string(i)));
  // RemoveRows accepts indexes in any order and with duplicates. It skips any index outside 0 to
  // Count−1, such as −1 or 3 in a list of 3.
  const RemoveCase cases[] = {
      {"one", 3, {1}, {"r0", "r2"}},
      {"unsorted with duplicates", 6, {4, 0, 4, 1}, {"r2", "r3", "r5"}},
      {"out of range ignored", 3, {-1, 3, 2}, {"r0", "r1"}},
      {"all", 3, {0, 1, 2}, {}},
      {"none", 2, {}, {"r0", "r1"}},
      {"many scattered", 200, everyOther, odd},
  };
  for (const RemoveCase& c : cases) {
    TRecipientList list;
    FillRows(list, c.rows);
    list.RemoveRows(c.remove);
    EXPECT_EQ(Names(list), c.left) << c.what;
    EXPECT_EQ(list.rowCount(), static_cast<int>(c.left.size())) << c.what;
  }
}

// A view over the list must follow removals: its selection moves with the
// rows that stay.
TEST(RecipientList, ViewFollowsRemovals) {
  TRecipientList list;
  FillRows(list, 5);
  QTreeView view;
  ConfigureRecipientListView(&view, &list);
  // Row 4 (r4) is selected. Removing rows 0 and 2 moves it to row 2. The selection can follow only
  // if the model reports the removal row by row, because a model reset clears a view's selection.
  SelectRow(&view, 4, true);
  list.RemoveRows({0, 2});
  const QModelIndexList selected = view.selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.front().row(), 2);
  EXPECT_EQ(list.Row(2).name, "r4");
}

TEST(RecipientList, AppendRowsKeepsOrderWithOneReset) {
  TRecipientList list;
  list.Append("first", "f@x");
  QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
  // The first appended item sets its own check mark and picture. The new rows come after the
  // existing one, in the order given.
  list.AppendRows({{"a", "a@x", true, 1}, {"b", "b@x"}});
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"first", "a", "b"}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.rowCount(), 0);
}

// --- pictures -----------------------------------------------------------------

bool Reddish(QColor c) { return c.alpha() > 200 && c.red() > 150 && c.green() < 100 && c.blue() < 100; }
bool Greenish(QColor c) { return c.alpha() > 200 && c.green() > 100 && c.red() < 100 && c.blue() < 120; }
bool Bluish(QColor c) { return c.alpha() > 200 && c.blue() > 150 && c.red() < 100; }
bool White(QColor c) { return c.alpha() > 200 && c.red() > 220 && c.green() > 220 && c.blue() > 220; }
bool Clear(QColor c) { return c.alpha() == 0; }

TEST(StatusPictures, DrawnAsDescribed) {
  for (int i = 0; i < kStatusPictureCount; ++i) {
    EXPECT_EQ(StatusPicture(i).size(), QSize(16, 16)) << i;
    // Calling StatusPicture twice with the same index must return the same cached pixmap.
    EXPECT_EQ(StatusPicture(i).cacheKey(), StatusPicture(i).cacheKey()) << i;
  }
  const QImage dot = StatusPicture(0).toImage();
  EXPECT_TRUE(Bluish(dot.pixelColor(8, 8)));
  EXPECT_TRUE(Clear(dot.pixelColor(1, 1)));
  const QImage tick = StatusPicture(1).toImage();
  EXPECT_TRUE(Greenish(tick.pixelColor(6, 11)));  // bottom of the tick
  EXPECT_TRUE(Greenish(tick.pixelColor(12, 5)));  // long stroke
  EXPECT_TRUE(Clear(tick.pixelColor(3, 3)));
  const QImage cross = StatusPicture(2).toImage();
  EXPECT_TRUE(White(cross.pixelColor(8, 8)));
  EXPECT_TRUE(Reddish(cross.pixelColor(8, 3)));
  EXPECT_TRUE(Clear(cross.pixelColor(0, 0)));
  const QImage triangle = StatusPicture(3).toImage();
  EXPECT_TRUE(Greenish(triangle.pixelColor(6, 8)));
  EXPECT_TRUE(Clear(triangle.pixelColor(13, 3)));  // points right: the right top is empty
  EXPECT_TRUE(Clear(triangle.pixelColor(2, 8)));
  const QImage question = StatusPicture(kStatusUnknown).toImage();
  const QColor ring = question.pixelColor(3, 8);
  EXPECT_TRUE(ring.red() > 200 && ring.green() > 100 && ring.blue() < 100);  // orange
  EXPECT_TRUE(Clear(question.pixelColor(0, 0)));
  // Any index outside 0 to kStatusPictureCount−1 gives a null pixmap.
  EXPECT_TRUE(StatusPicture(kStatusPictureCount).isNull());
  EXPECT_TRUE(StatusPicture(-1).isNull());
}

// --- view -----------------------------------------------------------------

TEST(RecipientListView, ConfiguredAsTheList) {
  TRecipientList list;
  FillRows(list, 3);
  QTreeView view;
  ConfigureRecipientListView(&view, &list);
  EXPECT_EQ(view.model(), &list);
  EXPECT_FALSE(view.rootIsDecorated());
  EXPECT_TRUE(view.uniformRowHeights());
  EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(view.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(view.columnWidth(0), 80);
  EXPECT_EQ(view.columnWidth(1), 154);
  const QPalette p = view.palette();
  // Selected rows keep the same highlight when the view loses focus.
  EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight), p.color(QPalette::Active, QPalette::Highlight));

  SetMultiSelect(&view, false);
  EXPECT_EQ(view.selectionMode(), QAbstractItemView::SingleSelection);
  SetMultiSelect(&view, true);
  EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);

  SelectRow(&view, 0, true);
  SelectRow(&view, 2, true);
  EXPECT_EQ(view.selectionModel()->selectedRows().size(), 2);
  // SelectRow with false deselects only that row and leaves the others selected.
  SelectRow(&view, 0, false);
  ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(view.selectionModel()->selectedRows().front().row(), 2);
}

// The user ticks a row by clicking its box in the real view; selection and
// check marks stay apart.
TEST(RecipientListView, ClickOnTheBoxChecksTheRow) {
  TRecipientList list;
  FillRows(list, 2);
  QTreeView view;
  ConfigureRecipientListView(&view, &list);
  // Real mouse clicks need a shown and exposed window.
  view.resize(300, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const QRect cell = view.visualRect(list.index(1, 0));
  bool checkedByClick = false;
  // The box sits at the left of the cell; find it as the user would.
  for (int x = cell.left(); x < cell.left() + 30 && !checkedByClick; x += 2) {
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, cell.center().y()));
    checkedByClick = list.Row(1).checked;
  }
  EXPECT_TRUE(checkedByClick);
  // Clicking the box of row 1 must not tick row 0.
  EXPECT_FALSE(list.Row(0).checked);
}

// The check commands change every row at once; the rows on screen must be
// painted again with their new boxes, and the same picture must come back
// when the marks do.
TEST(RecipientListView, CheckCommandsRepaintTheRowsOnScreen) {
  // The list's own view repaints a change over many rows its own way; a
  // plain tree view must see the same.
  const auto check = [](QTreeView& view, const char* what) {
    TRecipientList list;
    // With 5000 rows, scrolled so row 2500 is at the top, the rows on screen lie far from row 0.
    FillRows(list, 5000);
    ConfigureRecipientListView(&view, &list);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view)) << what;
    view.scrollTo(list.index(2500, 0), QAbstractItemView::PositionAtTop);
    // processEvents lets pending repaints run before the viewport is grabbed.
    const auto painted = [&view] {
      QApplication::processEvents();
      return view.viewport()->grab().toImage();
    };
    const QImage unchecked = painted();
    list.CheckAll();
    const QImage checked = painted();
    EXPECT_NE(checked, unchecked) << what;
    list.InvertChecks();
    // After CheckAll, inverting must give an image identical to the unchecked one, pixel for
    // pixel.
    EXPECT_EQ(painted(), unchecked) << what;
    list.InvertChecks();
    EXPECT_EQ(painted(), checked) << what;
    list.UncheckAll();
    EXPECT_EQ(painted(), unchecked) << what;
    // Row 2501 is on screen, just below the top row, so ticking it alone must change the image.
    list.SetChecked(2501, true);
    EXPECT_NE(painted(), unchecked) << what;
    // The list is destroyed when the lambda ends but the view lives on, so the view is detached
    // first.
    view.setModel(nullptr);
  };
  TRecipientListView own;
  check(own, "the list's view");
  QTreeView plain;
  check(plain, "a plain tree view");
}

// Qt's own checker of the model's rules, while rows come, change and go.
TEST(RecipientList, KeepsTheRulesOfAModel) {
  TRecipientList list;
  // The message handler has to be a plain function pointer, so the lambda captures nothing and
  // writes to this static list instead.
  static QStringList broken;
  broken.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    broken << text;
  });
  // In Warning mode the tester reports any broken rule through qWarning, which the handler above
  // collects.
  QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Warning);
  FillRows(list, 20);
  list.Append("new", "new@x");
  list.CheckAll();
  list.InvertChecks();
  list.SetOutcome(3, 2, "failed");
  list.RemoveRows({0, 5, 6});
  // The model is flat, with three columns: an index past the last row or column, or under a
  // parent, is invalid.
  EXPECT_FALSE(list.index(list.Count(), 0).isValid());
  EXPECT_FALSE(list.index(0, TRecipientList::kColumnCount).isValid());
  EXPECT_FALSE(list.index(0, 0, list.index(0, 0)).isValid());
  // Removing rows 0, 5 and 6 moves the row that was r3 to row 2.
  EXPECT_EQ(list.index(2, 1).data().toString(), QStringLiteral("r3@x"));
  list.Clear();
  // The earlier handler is restored before the assertion so that later tests log normally.
  qInstallMessageHandler(previous);
  EXPECT_TRUE(broken.isEmpty()) << broken.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace recipients

namespace recipients {
namespace {

// Texts of every size come back as stored, across the store's blocks, and
// edits keep the other text of the row.
TEST(RowStore, TextsOfEverySizeComeBackAsStored) {
  RowStore store;
  // 3 << 20 is 3,145,728 characters; the comment marks this as larger than a block.
  const std::string huge(3 << 20, 'h');  // larger than a block
  const std::string longName(70000, 'n');  // beyond the sizes kept in the row
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < 60000; ++i) rows.emplace_back("name" + std::to_string(i), "user" + std::to_string(i) + "@example.com");
  // These inserts shift the rows after them, so the long name ends up at row 100, the empty name
  // with the huge address at row 200, and the row with both texts empty at row 300.
  rows.insert(rows.begin() + 100, {longName, "long@example.com"});
  rows.insert(rows.begin() + 200, {"", huge});
  rows.insert(rows.begin() + 300, {"", ""});
  for (const auto& [name, address] : rows) store.Append(name, address);
  ASSERT_EQ(store.Size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(store.Name(i), rows[i].first) << i;
    ASSERT_EQ(store.Address(i), rows[i].second) << i;
  }
  // Replacing the long name with a short one must leave the address of that row as it was.
  store.SetName(100, "short");
  EXPECT_EQ(store.Name(100), "short");
  EXPECT_EQ(store.Address(100), "long@example.com");
  store.SetAddress(5, longName);
  EXPECT_EQ(store.Name(5), "name5");
  EXPECT_EQ(store.Address(5), longName);
  store.SetChecked(5, true);
  store.SetStatusImage(5, 3);
  EXPECT_TRUE(store.Checked(5));
  EXPECT_EQ(store.StatusImage(5), 3);
  // InvertAllChecks flips only the check marks: row 5 goes from true to false, row 6 from false to
  // true, and row 5 keeps picture 3.
  store.InvertAllChecks();
  EXPECT_FALSE(store.Checked(5));
  EXPECT_EQ(store.StatusImage(5), 3);
  EXPECT_TRUE(store.Checked(6));
}

}  // namespace
}  // namespace recipients
