#pragma once

class QTreeView;

namespace recipients {

class TRecipientList;

// Sets a tree view up as the recipient list: report style with the model's
// two columns (80 and 154 pixels), a check box and a status picture per
// row, whole-row multiple selection that stays visible without focus, no
// editing in place, uniform row heights so a million rows stay fast.
void ConfigureRecipientListView(QTreeView* view, TRecipientList* list);

// Multiple selection off (single) or back on (extended), for the campaign.
void SetMultiSelect(QTreeView* view, bool multi);

// Selects or deselects one whole row without touching the others.
void SelectRow(QTreeView* view, int row, bool selected);
void ScrollRowIntoView(QTreeView* view, int row);

}  // namespace recipients
