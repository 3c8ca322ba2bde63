#pragma once
#include <QString>
#include <vector>

#include "campaign/SuppressionList.h"
#include "recipients/RecipientList.h"

namespace campaign {

// What 结果 shows for a row the list holds: 已退订, 已退信（硬退信）, ...
QString SuppressedResult(SuppressionKind kind);

// The rows of the list whose address gets no more mail, each with the
// words 结果 and its tooltip show. The suppression list is read once for
// all rows: a list of 100,000 rows must not cost a query a row.
std::vector<recipients::TRecipientList::SuppressedRow> SuppressedRowsOf(const recipients::TRecipientList& list,
                                                                        const SuppressionList& suppression);

// Marks those rows in the list (unticked, greyed) and gives how many. The
// suppression list at `path`; none is made where there is none yet, since
// then nobody is on it. Throws std::runtime_error (Chinese, UTF-8) when it
// cannot be read.
int MarkSuppressedRows(recipients::TRecipientList& list, const QString& path);

}  // namespace campaign
