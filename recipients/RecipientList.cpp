#include "recipients/RecipientList.h"

#include <algorithm>
#include <stdexcept>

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

TRecipientItem TRecipientList::Row(int index) const {
  const auto row = static_cast<size_t>(index);
  if (index < 0 || row >= rows_.Size()) throw std::out_of_range("recipient row out of range");
  return {std::string(rows_.Name(row)), std::string(rows_.Address(row)), rows_.Checked(row), rows_.StatusImage(row)};
}

std::vector<TRecipientItem> TRecipientList::Rows() const {
  std::vector<TRecipientItem> rows;
  rows.reserve(rows_.Size());
  for (int i = 0; i < Count(); ++i) rows.push_back(Row(i));
  return rows;
}

void TRecipientList::Append(std::string name, std::string address) {
  const int row = Count();
  beginInsertRows(QModelIndex(), row, row);
  rows_.Append(name, address);
  endInsertRows();
}

void TRecipientList::AppendRows(std::vector<TRecipientItem> rows) {
  if (rows.empty()) return;
  beginResetModel();
  rows_.Reserve(rows_.Size() + rows.size(), 0);
  for (const TRecipientItem& row : rows) rows_.Append(row.name, row.address, row.checked, row.statusImage);
  endResetModel();
}

void TRecipientList::Clear() {
  beginResetModel();
  rows_.Clear();
  endResetModel();
}

void TRecipientList::ReplaceRows(std::vector<TRecipientItem> rows) {
  RowStore store;
  store.Reserve(rows.size(), 0);
  for (const TRecipientItem& row : rows) store.Append(row.name, row.address, row.checked, row.statusImage);
  ReplaceRows(std::move(store));
}

void TRecipientList::ReplaceRows(RowStore rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void TRecipientList::SetName(int index, std::string name) {
  rows_.SetName(static_cast<size_t>(index), name);
  RowChanged(index, kNameColumn, kNameColumn, {Qt::DisplayRole});
}

void TRecipientList::SetAddress(int index, std::string address) {
  rows_.SetAddress(static_cast<size_t>(index), address);
  RowChanged(index, kAddressColumn, kAddressColumn, {Qt::DisplayRole});
}

void TRecipientList::SetChecked(int index, bool checked) {
  rows_.SetChecked(static_cast<size_t>(index), checked);
  RowChanged(index, kNameColumn, kNameColumn, {Qt::CheckStateRole});
}

void TRecipientList::SetStatusImage(int index, int image) {
  rows_.SetStatusImage(static_cast<size_t>(index), image);
  RowChanged(index, kNameColumn, kNameColumn, {Qt::DecorationRole});
}

void TRecipientList::RemoveRows(std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= Count(); }), rows.end());
  if (rows.empty()) return;
  const std::vector<Block> blocks = Blocks(rows);
  const bool oneByOne = blocks.size() <= kMaxRemovalBlocks;
  if (oneByOne) {
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      beginRemoveRows(QModelIndex(), it->first, it->last);
      std::vector<bool> remove(rows_.Size(), false);
      for (int r = it->first; r <= it->last; ++r) remove[static_cast<size_t>(r)] = true;
      rows_.RemoveWhere(remove);
      endRemoveRows();
    }
    return;
  }
  beginResetModel();
  std::vector<bool> remove(rows_.Size(), false);
  for (int r : rows) remove[static_cast<size_t>(r)] = true;
  rows_.RemoveWhere(remove);
  endResetModel();
}

void TRecipientList::CheckAll() {
  rows_.SetAllChecked(true);
  AllChecksChanged();
}

void TRecipientList::UncheckAll() {
  rows_.SetAllChecked(false);
  AllChecksChanged();
}

void TRecipientList::InvertChecks() {
  rows_.InvertAllChecks();
  AllChecksChanged();
}

int TRecipientList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int TRecipientList::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TRecipientList::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= Count()) return {};
  const auto row = static_cast<size_t>(index.row());
  const bool nameColumn = index.column() == kNameColumn;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return platform::qt::ToQString(nameColumn ? rows_.Name(row) : rows_.Address(row));
    case Qt::CheckStateRole:
      if (nameColumn) return rows_.Checked(row) ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::DecorationRole:
      if (nameColumn) return StatusPicture(rows_.StatusImage(row));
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
  if (rows_.Empty()) return;
  emit dataChanged(index(0, kNameColumn), index(Count() - 1, kNameColumn), {Qt::CheckStateRole});
}

}  // namespace recipients
