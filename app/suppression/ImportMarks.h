#pragma once
#include <QString>
#include <functional>

namespace recipients {
class TRecipientList;
}

namespace suppression {

// After every import into the window's list (a file, a database, a log
// written back), the rows whose address gets no more mail are unticked and
// greyed, with the reason in 结果, before the user looks at them. `path`
// names the suppression list; by default the user's.
void MarkSuppressedAfterImports(recipients::TRecipientList& list, std::function<QString()> path = {});

}  // namespace suppression
