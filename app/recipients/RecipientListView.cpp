#include "app/recipients/RecipientListView.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QAccessible>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "recipients/RecipientList.h"
#include "app/recipients/StatusPictures.h"

namespace recipients {

namespace {

// More rows than any screen shows at once.
constexpr int kManyRows = 1000;
constexpr int kOtherColumnWidth = 100;

QAction* OtherColumnsSwitch(const QTreeView* view) {
  return view->header()->findChild<QAction*>(QStringLiteral("ShowOtherColumns"));
}

// The other columns as the switch says: after every reset, since a new
// list may bring other columns.
void ApplyOtherColumns(QTreeView* view) {
  const QAction* toggle = OtherColumnsSwitch(view);
  const bool shown = toggle == nullptr || toggle->isChecked();
  const int columns = view->model() != nullptr ? view->model()->columnCount() : 0;
  for (int c = TRecipientList::kColumnCount; c < columns; ++c) {
    view->setColumnHidden(c, !shown);
    if (shown && view->columnWidth(c) == 0) view->setColumnWidth(c, kOtherColumnWidth);
  }
  // 结果 tells how the last run went: it stays whatever else is hidden.
  view->setColumnHidden(TRecipientList::kResultColumn, false);
}

// A row whose address gets no more mail is drawn as disabled: grey, its
// reason in 结果. It can still be ticked; the run skips it all the same.
class SuppressedRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(TRecipientList::kSuppressedRole).toBool()) option->state.setFlag(QStyle::State_Enabled, false);
  }
};

}  // namespace

void TRecipientListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles) {
  const bool checksOnly = roles.size() == 1 && roles.front() == Qt::CheckStateRole;
  const bool many = bottomRight.row() - topLeft.row() >= kManyRows;
  // Assistive tools are told of the range by the tree view, and rows of
  // their own height would have to be measured again.
  if (!checksOnly || !many || !uniformRowHeights() || QAccessible::isActive()) {
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    return;
  }
  viewport()->update();
}

void ConfigureRecipientListView(QTreeView* view, TRecipientList* list) {
  list->SetPictures(StatusPictureVariant);
  view->setModel(list);
  view->setItemDelegate(new SuppressedRowDelegate(view));
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  view->setUniformRowHeights(true);
  view->setAllColumnsShowFocus(true);
  view->setSortingEnabled(false);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setIconSize(QSize(kStatusPictureSize, kStatusPictureSize));
  view->header()->setStretchLastSection(false);
  view->header()->setSectionsMovable(false);
  view->setColumnWidth(TRecipientList::kNameColumn, 80);
  view->setColumnWidth(TRecipientList::kAddressColumn, 154);
  view->setColumnWidth(TRecipientList::kResultColumn, 200);

  auto* toggle = new QAction(QStringLiteral("显示其他列"), view->header());
  toggle->setObjectName(QStringLiteral("ShowOtherColumns"));
  toggle->setCheckable(true);
  toggle->setChecked(true);
  view->header()->addAction(toggle);
  view->header()->setContextMenuPolicy(Qt::ActionsContextMenu);
  QObject::connect(toggle, &QAction::toggled, view, [view] { ApplyOtherColumns(view); });
  QObject::connect(list, &QAbstractItemModel::modelReset, view, [view] { ApplyOtherColumns(view); });

  // The selection keeps its colours when the view loses focus.
  QPalette palette = view->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  view->setPalette(palette);
}

void SetOtherColumnsShown(QTreeView* view, bool shown) {
  if (QAction* toggle = OtherColumnsSwitch(view)) toggle->setChecked(shown);
}

bool OtherColumnsShown(const QTreeView* view) {
  const QAction* toggle = OtherColumnsSwitch(view);
  return toggle == nullptr || toggle->isChecked();
}

void SetMultiSelect(QTreeView* view, bool multi) {
  view->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void SelectRow(QTreeView* view, int row, bool selected) {
  QItemSelectionModel* selection = view->selectionModel();
  if (selection == nullptr || view->model() == nullptr) return;
  const QModelIndex index = view->model()->index(row, 0);
  if (!index.isValid()) return;
  selection->select(index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                               QItemSelectionModel::Rows);
}

void ScrollRowIntoView(QTreeView* view, int row) {
  if (view->model() == nullptr) return;
  const QModelIndex index = view->model()->index(row, 0);
  if (index.isValid()) view->scrollTo(index);
}

}  // namespace recipients
