/*
 * Presents one run's rows as a table, read from RunHistory in pages of kPageRows. The constructor
 * loads the first page. When the view scrolls near the end it asks canFetchMore and fetchMore, and
 * each new page continues after the index of the last loaded row. data maps the columns to text
 * and colours the result column.
 */
#include "app/history/RunRowsModel.h"

#include <QBrush>
#include <QColor>

#include "platform/qt/TextBoundary.h"

namespace campaign {

// NotSent, and any value outside the switch, fall through to "未发送".
QString ResultName(RowResult result) {
  switch (result) {
    case RowResult::Sent:
      return QStringLiteral("成功");
    case RowResult::Failed:
      return QStringLiteral("失败");
    case RowResult::Unknown:
      return QStringLiteral("结果未知");
    case RowResult::NotSent:
      break;
  }
  return QStringLiteral("未发送");
}

RunRowsModel::RunRowsModel(RunHistory& history, std::int64_t run, QObject* parent)
    : QAbstractTableModel(parent), history_(history), run_(run) {
  // Loads the first page so the view shows rows at once.
  fetchMore({});
}

int RunRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RunRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

bool RunRowsModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !atEnd_; }

void RunRowsModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || atEnd_) return;
  // The cursor is the last loaded row's index, or -1 before any row is loaded.
  const int after = rows_.empty() ? -1 : rows_.back().index;
  std::vector<HistoryRow> page;
  // A failed read leaves page empty, and the check below then marks the end, so the view does not
  // retry forever.
  try {
    page = history_.RowsAfter(run_, after, kPageRows);
  } catch (const std::exception&) {
    // A history that cannot be read shows what it gave so far.
  }
  // A short page marks the end. 1200 rows load as 500, 500 and 200. Exactly 500 rows need one more
  // empty fetch to stop.
  if (static_cast<int>(page.size()) < kPageRows) atEnd_ = true;
  if (page.empty()) return;
  const int first = static_cast<int>(rows_.size());
  // Wrapping the append in begin/endInsertRows tells attached views about the new rows.
  beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
  endInsertRows();
}

QVariant RunRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const HistoryRow& row = Row(index.row());
  // Failed results are red and sent results green; other results keep the default colour.
  if (role == Qt::ForegroundRole && index.column() == ColumnResult) {
    if (row.result == RowResult::Failed) return QBrush(QColor(0xc0, 0x20, 0x20));
    if (row.result == RowResult::Sent) return QBrush(QColor(0x20, 0x80, 0x30));
    return {};
  }
  // The tooltip repeats the display text, so a long reason can be read on hover.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case ColumnIndex:
      return row.index + 1;
    case ColumnName:
      return platform::qt::ToQString(row.name);
    case ColumnAddress:
      return platform::qt::ToQString(row.address);
    case ColumnResult:
      return ResultName(row.result);
    case ColumnReason:
      // A row without a failure cause shows an empty reason.
      return row.reason.cause == FailureCause::None ? QString() : ReasonDetail(row.reason);
    case ColumnTime:
      return row.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
      return {};
  }
}

QVariant RunRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // The titles follow the Column enum order.
  static const char* const kTitles[ColumnCount] = {"序号", "姓名", "邮件地址", "结果", "原因", "时间"};
  return section >= 0 && section < ColumnCount ? QString::fromUtf8(kTitles[section]) : QVariant();
}

}  // namespace campaign
