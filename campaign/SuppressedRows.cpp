/*
 * Marks the recipient rows whose address is on the suppression list. MarkSuppressedRows opens the
 * list only when its file exists. SuppressedRowsOf reads every key and kind once through
 * KindsByKey and matches each row's address by SuppressionKey. SuppressedResult gives the 结果 text
 * for the kind each match carries.
 */
#include "campaign/SuppressedRows.h"

#include <QFileInfo>

#include "platform/qt/TextBoundary.h"

namespace campaign {

// Manual, and any value outside the enum, falls through to the return after the switch.
QString SuppressedResult(SuppressionKind kind) {
  switch (kind) {
    case SuppressionKind::Unsubscribed:
      return QStringLiteral("已退订");
    case SuppressionKind::HardBounce:
      return QStringLiteral("已退信（硬退信）");
    case SuppressionKind::RepeatedSoftBounce:
      return QStringLiteral("已退信（多次软退信）");
    case SuppressionKind::Manual:
      break;
  }
  return QStringLiteral("已手动排除");
}

std::vector<recipients::TRecipientList::SuppressedRow> SuppressedRowsOf(const recipients::TRecipientList& list,
                                                                        const SuppressionList& suppression) {
  std::vector<recipients::TRecipientList::SuppressedRow> rows;
  const std::unordered_map<std::string, SuppressionKind> kinds = suppression.KindsByKey();
  // With nobody listed, this returns before the detail text is converted, so an empty list costs
  // one query and nothing more.
  if (kinds.empty()) return rows;
  // Converted to code page bytes once and shared by every marked row.
  const std::string detail = platform::qt::FromQStringLenient(
      QStringLiteral("此地址在退订与退信名单中，发送时会跳过；如需再次发送，请先在“退订与退信名单”中移除它。"));
  for (int row = 0; row < list.Count(); ++row) {
    const auto found = kinds.find(SuppressionKey(list.Address(row)));
    if (found == kinds.end()) continue;
    // The result text goes in through toStdString (UTF-8), while detail is the code page form made
    // above.
    rows.push_back({row, SuppressedResult(found->second).toStdString(), detail});
  }
  return rows;
}

int MarkSuppressedRows(recipients::TRecipientList& list, const QString& path) {
  // Opening a SuppressionList creates its file, so when there is no file or no rows, 0 is returned
  // and nothing is opened.
  if (list.Count() == 0 || !QFileInfo::exists(path)) return 0;
  const SuppressionList suppression(path);
  const std::vector<recipients::TRecipientList::SuppressedRow> rows = SuppressedRowsOf(list, suppression);
  list.MarkSuppressed(rows);
  return static_cast<int>(rows.size());
}

}  // namespace campaign
