#include "app/suppression/ImportMarks.h"

#include <QObject>
#include <exception>

#include "campaign/SuppressedRows.h"
#include "campaign/SuppressionList.h"
#include "recipients/RecipientList.h"

namespace suppression {

void MarkSuppressedAfterImports(recipients::TRecipientList& list, std::function<QString()> path) {
  if (!path) path = &campaign::SuppressionList::DefaultPath;
  QObject::connect(&list, &recipients::TRecipientList::Imported, &list, [&list, path = std::move(path)] {
    try {
      campaign::MarkSuppressedRows(list, path());
    } catch (const std::exception&) {
      // The import itself stands. A run opens the list again before its
      // first row and says there why it cannot be read.
    }
  });
}

}  // namespace suppression
