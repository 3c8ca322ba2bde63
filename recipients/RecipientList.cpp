#include "recipients/RecipientList.h"

#include <algorithm>

#include "platform/qt/TextBoundary.h"
#include "recipients/StatusPictures.h"

namespace recipients {

namespace {

// Above this many separate blocks, removing them one by one (each a move of
// the rows behind it, each a signal to the view) costs more than one reset.
constexpr size_t kMaxRemovalBlocks = 32;

struct Block {
  int first;
  int last;
};

// Sorted, distinct positions grouped into runs of neighbours.
std::vector<Block> Blocks(const std::vector<int>& sortedRows) {
  std::vector<Block> blocks;
  for (int row : sortedRows) {
    if (!blocks.empty() && blocks.back().last + 1 == row) {
      blocks.back().last = row;
    } else {
      blocks.push_back({row, row});
    }
  }
  return blocks;
}

}  // namespace

TRecipientList::TRecipientList(QObject* parent) : QAbstractTableModel(parent) {}

void TRecipientList::Append(std::string name, std::string address) {
  const int row = Count();
  beginInsertRows(QModelIndex(), row, row);
  rows_.push_back(TRecipientItem{std::move(name), std::move(address), false, 0});
  endInsertRows();
}

void TRecipientList::AppendRows(std::vector<TRecipientItem> rows) {
  if (rows.empty()) return;
  beginResetModel();
  if (rows_.empty()) {
    rows_ = std::move(rows);
  } else {
    rows_.reserve(rows_.size() + rows.size());
    std::move(rows.begin(), rows.end(), std::back_inserter(rows_));
  }
  endResetModel();
}

void TRecipientList::Clear() {
  beginResetModel();
  std::vector<TRecipientItem>().swap(rows_);
  endResetModel();
}

void TRecipientList::ReplaceRows(std::vector<TRecipientItem> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void TRecipientList::SetName(int index, std::string name) {
  rows_.at(static_cast<size_t>(index)).name = std::move(name);
  RowChanged(index, kNameColumn, kNameColumn, {Qt::DisplayRole});
}

void TRecipientList::SetAddress(int index, std::string address) {
  rows_.at(static_cast<size_t>(index)).address = std::move(address);
  RowChanged(index, kAddressColumn, kAddressColumn, {Qt::DisplayRole});
}

void TRecipientList::SetChecked(int index, bool checked) {
  rows_.at(static_cast<size_t>(index)).checked = checked;
  RowChanged(index, kNameColumn, kNameColumn, {Qt::CheckStateRole});
}

void TRecipientList::SetStatusImage(int index, int image) {
  rows_.at(static_cast<size_t>(index)).statusImage = image;
  RowChanged(index, kNameColumn, kNameColumn, {Qt::DecorationRole});
}

void TRecipientList::SetOutcome(int index, int image, std::string result) {
  TRecipientItem& row = rows_.at(static_cast<size_t>(index));
  row.statusImage = image;
  row.result = std::move(result);
  RowChanged(index, kNameColumn, kResultColumn, {Qt::DecorationRole, Qt::DisplayRole, Qt::ToolTipRole});
}

void TRecipientList::RemoveRows(std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= Count(); }), rows.end());
  if (rows.empty()) return;
  const std::vector<Block> blocks = Blocks(rows);
  if (blocks.size() <= kMaxRemovalBlocks) {
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      beginRemoveRows(QModelIndex(), it->first, it->last);
      rows_.erase(rows_.begin() + it->first, rows_.begin() + it->last + 1);
      endRemoveRows();
    }
    return;
  }
  beginResetModel();
  size_t next = 0;
  size_t kept = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (next < rows.size() && static_cast<size_t>(rows[next]) == i) {
      ++next;
      continue;
    }
    if (kept != i) rows_[kept] = std::move(rows_[i]);
    ++kept;
  }
  rows_.resize(kept);
  endResetModel();
}

void TRecipientList::CheckAll() {
  for (TRecipientItem& row : rows_) row.checked = true;
  AllChecksChanged();
}

void TRecipientList::UncheckAll() {
  for (TRecipientItem& row : rows_) row.checked = false;
  AllChecksChanged();
}

void TRecipientList::InvertChecks() {
  for (TRecipientItem& row : rows_) row.checked = !row.checked;
  AllChecksChanged();
}

int TRecipientList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int TRecipientList::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TRecipientList::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= Count()) return {};
  const TRecipientItem& row = rows_[static_cast<size_t>(index.row())];
  const bool nameColumn = index.column() == kNameColumn;
  const QString result = QString::fromStdString(row.result);
  switch (role) {
    case Qt::ToolTipRole:
      if (!result.isEmpty()) return result;
      [[fallthrough]];
    case Qt::DisplayRole:
      if (index.column() == kResultColumn) return result;
      return platform::qt::ToQString(nameColumn ? row.name : row.address);
    case Qt::CheckStateRole:
      if (nameColumn) return row.checked ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::DecorationRole:
      if (nameColumn) return StatusPicture(row.statusImage);
      return {};
    default:
      return {};
  }
}

bool TRecipientList::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != kNameColumn || role != Qt::CheckStateRole || index.row() >= Count()) {
    return false;
  }
  SetChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
  return true;
}

QVariant TRecipientList::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == kNameColumn) return QStringLiteral("姓名");
  if (section == kAddressColumn) return QStringLiteral("邮件地址");
  if (section == kResultColumn) return QStringLiteral("结果");
  return {};
}

Qt::ItemFlags TRecipientList::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (index.column() == kNameColumn) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

void TRecipientList::RowChanged(int index, int firstColumn, int lastColumn, const QList<int>& roles) {
  emit dataChanged(this->index(index, firstColumn), this->index(index, lastColumn), roles);
}

void TRecipientList::AllChecksChanged() {
  if (rows_.empty()) return;
  emit dataChanged(index(0, kNameColumn), index(Count() - 1, kNameColumn), {Qt::CheckStateRole});
}

}  // namespace recipients
