#include "app/recipients/RecipientListView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QAccessible>
#include <QTreeView>

#include "recipients/RecipientList.h"
#include "app/recipients/StatusPictures.h"

namespace recipients {

namespace {

// More rows than any screen shows at once.
constexpr int kManyRows = 1000;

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

  // The selection keeps its colours when the view loses focus.
  QPalette palette = view->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  view->setPalette(palette);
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
