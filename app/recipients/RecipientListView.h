#pragma once

#include <QTreeView>

namespace recipients {

class TRecipientList;

// The view of the recipient list. A change of check marks over many rows
// (全选 and 反向选择 on a million rows) repaints the viewport at once: the
// tree view would measure every row of the range to find the area to
// repaint, which costs more than the change itself.
class TRecipientListView : public QTreeView {
 public:
  using QTreeView::QTreeView;

 protected:
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
};

// Sets a tree view up as the recipient list: report style with the model's
// two columns (80 and 154 pixels), a check box and a status picture per
// row, whole-row multiple selection that stays visible without focus, no
// editing in place, uniform row heights so a million rows stay fast.
void ConfigureRecipientListView(QTreeView* view, TRecipientList* list);

// The list's other columns (after 结果) shown or hidden; the header's
// context menu holds the switch ("显示其他列", object name
// "ShowOtherColumns"), which ConfigureRecipientListView puts there. The
// choice holds for the columns of lists imported later.
void SetOtherColumnsShown(QTreeView* view, bool shown);
bool OtherColumnsShown(const QTreeView* view);

// Multiple selection off (single) or back on (extended), for the campaign.
void SetMultiSelect(QTreeView* view, bool multi);

// Selects or deselects one whole row without touching the others.
void SelectRow(QTreeView* view, int row, bool selected);
void ScrollRowIntoView(QTreeView* view, int row);

}  // namespace recipients
