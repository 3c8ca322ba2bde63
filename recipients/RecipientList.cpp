/*
 * Backs the recipient view with a Qt table model over a packed RowStore, plus sparse side vectors
 * for result texts, details and suppressed flags indexed by row position. Each change goes to the
 * store first and then emits the matching Qt signal: a dataChanged for edits, insert or remove
 * signals for small changes, a model reset for bulk replacement or scattered removals. The side
 * vectors grow only to the last row that has a value, so every reader bounds-checks them, and each
 * removal compacts them together with the store through DropResults.
 */
#include "recipients/RecipientList.h"

#include <algorithm>
#include <stdexcept>

#include "platform/qt/TextBoundary.h"
#include "recipients/StatusImage.h"

namespace recipients {

namespace {

// A text of a row, in a vector that grows only as far as the last row
// that has one: most rows of a big list never get a result.
void KeepText(std::vector<std::string>& texts, size_t row, std::string text) {
  if (texts.size() <= row) {
    // An empty text past the end is the same as none, so the vector is not grown for it: with 3
    // texts, an empty text for row 10 leaves the size at 3, while a nonempty one grows it to 11.
    if (text.empty()) return;
    texts.resize(row + 1);
  }
  texts[row] = std::move(text);
}

// Above this many separate blocks, removing them one by one (each a move of
// the rows behind it, each a signal to the view) costs more than one reset.
constexpr size_t kMaxRemovalBlocks = 32;

// An inclusive run of row positions: {4, 6} covers rows 4, 5 and 6.
struct Block {
  int first;
  int last;
};

// Sorted, distinct positions grouped into runs of neighbours.
std::vector<Block> Blocks(const std::vector<int>& sortedRows) {
  std::vector<Block> blocks;
  for (int row : sortedRows) {
    // A row one past the current run extends it, and any gap starts a new run: 2, 3, 4, 9 gives
    // {2, 4} and {9, 9}.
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
  // Throws for a negative or past-the-end index, unlike the header's accessors, which hand the
  // index straight to the store.
  if (index < 0 || row >= rows_.Size()) throw std::out_of_range("recipient row out of range");
  // Values are read only when the store has any; the result comes from the sparse results_ and is
  // empty when the row has none.
  return {std::string(rows_.Name(row)), std::string(rows_.Address(row)), rows_.Checked(row), rows_.StatusImage(row),
          Result(row), rows_.HasValues() ? rows_.Values(row) : std::vector<std::string>()};
}

std::vector<TRecipientItem> TRecipientList::Rows() const {
  std::vector<TRecipientItem> rows;
  rows.reserve(rows_.Size());
  // Each row goes through Row, so each is a full copy of its texts and values.
  for (int i = 0; i < Count(); ++i) rows.push_back(Row(i));
  return rows;
}

void TRecipientList::Append(std::string name, std::string address) {
  const int row = Count();
  // The new row's position is the current count, and it is announced to the view before the store
  // grows.
  beginInsertRows(QModelIndex(), row, row);
  rows_.Append(name, address);
  endInsertRows();
}

void TRecipientList::AppendRows(std::vector<TRecipientItem> rows) {
  if (rows.empty()) return;
  // One reset instead of an insert signal per row; views then re-read everything.
  beginResetModel();
  // Room for the final row count; RowStore::Reserve ignores the text size argument.
  rows_.Reserve(rows_.Size() + rows.size(), 0);
  for (const TRecipientItem& row : rows) {
    // The result is kept at the position the row is about to take, which is rows_.Size() before
    // the append.
    if (!row.result.empty()) KeepText(results_, rows_.Size(), row.result);
    rows_.Append(row.name, row.address, row.checked, row.statusImage);
    if (!row.values.empty()) rows_.SetValues(rows_.Size() - 1, row.values);
  }
  endResetModel();
}

void TRecipientList::Clear() {
  beginResetModel();
  rows_.Clear();
  // Swapping with an empty vector frees the memory, which clear() would keep.
  std::vector<std::string>().swap(results_);
  std::vector<std::string>().swap(details_);
  sourceFolder_.clear();
  std::vector<bool>().swap(suppressed_);
  endResetModel();
}

void TRecipientList::ReplaceRows(std::vector<TRecipientItem> rows, std::vector<std::string> fieldNames) {
  RowStore store;
  store.SetFieldNames(std::move(fieldNames));
  store.Reserve(rows.size(), 0);
  std::vector<std::string> results;
  for (const TRecipientItem& row : rows) {
    if (!row.result.empty()) {
      // Grown only up to a row that has a result, keeping KeepText's rule that results_ ends at
      // the last row with one.
      results.resize(store.Size() + 1);
      results.back() = row.result;
    }
    store.Append(row.name, row.address, row.checked, row.statusImage);
    if (!row.values.empty()) store.SetValues(store.Size() - 1, row.values);
  }
  // The call empties results_, so the results built above are assigned only after it returns.
  ReplaceRows(std::move(store));
  results_ = std::move(results);
}

void TRecipientList::ReplaceRows(RowStore rows) {
  beginResetModel();
  // The side vectors and the source folder belong to the old rows, so all are dropped with them.
  rows_ = std::move(rows);
  std::vector<std::string>().swap(results_);
  std::vector<std::string>().swap(details_);
  sourceFolder_.clear();
  std::vector<bool>().swap(suppressed_);
  endResetModel();
}

void TRecipientList::SetName(int index, std::string name) {
  // The store writes fresh bytes for both texts and leaves the old ones in their block; a bad
  // index throws from the store's at() before any signal.
  rows_.SetName(static_cast<size_t>(index), name);
  RowChanged(index, kNameColumn, kNameColumn, {Qt::DisplayRole});
}

void TRecipientList::SetAddress(int index, std::string address) {
  rows_.SetAddress(static_cast<size_t>(index), address);
  RowChanged(index, kAddressColumn, kAddressColumn, {Qt::DisplayRole});
}

void TRecipientList::SetChecked(int index, bool checked) {
  rows_.SetChecked(static_cast<size_t>(index), checked);
  // The check box lives in the name column, so only that cell is signalled.
  RowChanged(index, kNameColumn, kNameColumn, {Qt::CheckStateRole});
}

void TRecipientList::SetStatusImage(int index, int image) {
  rows_.SetStatusImage(static_cast<size_t>(index), image);
  RowChanged(index, kNameColumn, kNameColumn, {Qt::DecorationRole});
}

void TRecipientList::SetOutcome(int index, int image, std::string result, std::string detail) {
  rows_.SetStatusImage(static_cast<size_t>(index), image);
  // An empty result or detail clears the text a row had; past the vector's end it adds nothing.
  KeepText(results_, static_cast<size_t>(index), std::move(result));
  KeepText(details_, static_cast<size_t>(index), std::move(detail));
  // The signal spans name through result because the picture, the result text and the tooltip all
  // change.
  RowChanged(index, kNameColumn, kResultColumn, {Qt::DecorationRole, Qt::DisplayRole, Qt::ToolTipRole});
}

void TRecipientList::RemoveRows(std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // Sorting and dropping duplicates lets Blocks assume distinct ascending positions; out-of-range
  // positions are skipped rather than thrown on.
  rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= Count(); }), rows.end());
  if (rows.empty()) return;
  const std::vector<Block> blocks = Blocks(rows);
  // Rows 1, 2, 3 and 7 make 2 blocks and two removal signals; 33 scattered rows take one reset.
  const bool oneByOne = blocks.size() <= kMaxRemovalBlocks;
  if (oneByOne) {
    // Last block first, so the positions of the earlier blocks stay valid while the rows behind
    // them move up.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      beginRemoveRows(QModelIndex(), it->first, it->last);
      // A mask sized to the current store, shared with DropResults so the side vectors shift
      // exactly as the store does.
      std::vector<bool> remove(rows_.Size(), false);
      for (int r = it->first; r <= it->last; ++r) remove[static_cast<size_t>(r)] = true;
      rows_.RemoveWhere(remove);
      DropResults(remove);
      endRemoveRows();
    }
    return;
  }
  beginResetModel();
  // Past the block limit: one mask for every row and one reset.
  std::vector<bool> remove(rows_.Size(), false);
  for (int r : rows) remove[static_cast<size_t>(r)] = true;
  rows_.RemoveWhere(remove);
  DropResults(remove);
  endResetModel();
}

// Rows past the vector's end have an empty result.
std::string TRecipientList::Result(size_t row) const { return row < results_.size() ? results_[row] : std::string(); }

std::string TRecipientList::Detail(size_t row) const { return row < details_.size() ? details_[row] : std::string(); }

void TRecipientList::DropResults(const std::vector<bool>& removed) {
  // Relies on each side vector being no longer than the store, so that `removed`, sized to the
  // store, covers every index read here.
  for (std::vector<std::string>* texts : {&results_, &details_}) {
    size_t kept = 0;
    for (size_t i = 0; i < texts->size(); ++i) {
      // Kept entries move forward in order, so position i of each side vector still matches row i
      // of the store.
      if (!removed[i]) (*texts)[kept++] = std::move((*texts)[i]);
    }
    texts->resize(kept);
  }
  size_t kept = 0;
  for (size_t i = 0; i < suppressed_.size(); ++i) {
    if (!removed[i]) suppressed_[kept++] = suppressed_[i];
  }
  suppressed_.resize(kept);
}

void TRecipientList::MarkSuppressed(const std::vector<SuppressedRow>& rows) {
  // first starts past every row and last below every row, so a call with no valid mark leaves last
  // at -1 and emits nothing.
  int first = Count();
  int last = -1;
  for (const SuppressedRow& mark : rows) {
    if (mark.row < 0 || mark.row >= Count()) continue;
    const auto row = static_cast<size_t>(mark.row);
    rows_.SetChecked(row, false);
    KeepText(results_, row, mark.result);
    KeepText(details_, row, mark.detail);
    // The rows in between are filled with false, so suppressed_ ends at the highest marked row.
    if (suppressed_.size() <= row) suppressed_.resize(row + 1, false);
    suppressed_[row] = true;
    first = std::min(first, mark.row);
    last = std::max(last, mark.row);
  }
  if (last < 0) return;
  // One signal spans the lowest to the highest marked row, unmarked rows between included: marks
  // at 5 and 900 repaint rows 5 through 900.
  emit dataChanged(index(first, kNameColumn), index(last, kResultColumn),
                   {Qt::CheckStateRole, Qt::DisplayRole, Qt::ToolTipRole, kSuppressedRole});
}

bool TRecipientList::Suppressed(int index) const {
  // Rows past the end of suppressed_ are not suppressed.
  return index >= 0 && static_cast<size_t>(index) < suppressed_.size() && suppressed_[static_cast<size_t>(index)];
}

void TRecipientList::CheckAll() {
  rows_.SetAllChecked(true);
  // Suppressed rows are unticked again before the single signal, so the view never shows them
  // ticked.
  UncheckSuppressed();
  AllChecksChanged();
}

void TRecipientList::UncheckAll() {
  rows_.SetAllChecked(false);
  AllChecksChanged();
}

void TRecipientList::InvertChecks() {
  // Inverting ticks suppressed rows that were unticked, so they are unticked again afterwards.
  rows_.InvertAllChecks();
  UncheckSuppressed();
  AllChecksChanged();
}

// 全选 and 反向选择 pass over the rows that get no more mail; only a tick
// of the row's own box picks one.
void TRecipientList::UncheckSuppressed() {
  // Only the store's check mark is cleared; the suppressed flag stays.
  for (size_t row = 0; row < suppressed_.size(); ++row) {
    if (suppressed_[row]) rows_.SetChecked(row, false);
  }
}

// A view asks for an index of every row when it lays out or repaints the
// whole list: checked here without the two virtual calls of the default.
QModelIndex TRecipientList::index(int row, int column, const QModelIndex& parent) const {
  // An invalid index for any child, negative or past-the-end position; the column limit grows with
  // the field names.
  if (parent.isValid() || row < 0 || column < 0 || row >= Count() || column >= columnCount()) return {};
  return createIndex(row, column);
}

// A flat table: any valid parent has no children.
int TRecipientList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int TRecipientList::columnCount(const QModelIndex& parent) const {
  // Three fixed columns plus one per field name: two field names give five columns.
  return parent.isValid() ? 0 : kColumnCount + static_cast<int>(rows_.FieldNames().size());
}

QVariant TRecipientList::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= Count()) return {};
  const auto row = static_cast<size_t>(index.row());
  // The suppressed role answers for every column, before the column checks.
  if (role == kSuppressedRole) return Suppressed(index.row());
  if (index.column() >= kColumnCount) {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    // A row with fewer stored values than field names shows an empty text in the missing columns.
    const std::string_view value = rows_.Value(row, static_cast<size_t>(index.column() - kColumnCount));
    // Field values are UTF-8 and converted directly; name and address are code page bytes and go
    // through ToQString instead.
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
  }
  const bool nameColumn = index.column() == kNameColumn;
  const QString result = QString::fromStdString(Result(row));
  switch (role) {
    case Qt::ToolTipRole:
      // With a result, the tooltip is the result, then a blank line and the detail when there is
      // one; without one it falls through to the cell's own text.
      if (!result.isEmpty()) {
        const std::string detail = Detail(row);
        return detail.empty() ? result : result + QStringLiteral("\n\n") + platform::qt::ToQString(detail);
      }
      [[fallthrough]];
    case Qt::DisplayRole:
      if (index.column() == kResultColumn) return result;
      return platform::qt::ToQString(nameColumn ? rows_.Name(row) : rows_.Address(row));
    case Qt::CheckStateRole:
      if (nameColumn) return rows_.Checked(row) ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::DecorationRole:
      // Without a picture source the row has no picture.
      if (nameColumn && pictures_ != nullptr) return pictures_(rows_.StatusImage(row));
      return {};
    default:
      return {};
  }
}

bool TRecipientList::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the name column's check box can be set; every other edit returns false.
  if (!index.isValid() || index.column() != kNameColumn || role != Qt::CheckStateRole || index.row() >= Count()) {
    return false;
  }
  // Any state but Checked, partial included, unticks the row.
  SetChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
  return true;
}

QVariant TRecipientList::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == kNameColumn) return QStringLiteral("姓名");
  if (section == kAddressColumn) return QStringLiteral("邮件地址");
  if (section == kResultColumn) return QStringLiteral("结果");
  // Sections past the fixed columns name their field; any section beyond the field names gets no
  // header.
  if (section >= kColumnCount && static_cast<size_t>(section - kColumnCount) < rows_.FieldNames().size()) {
    return QString::fromStdString(rows_.FieldNames()[static_cast<size_t>(section - kColumnCount)]);
  }
  return {};
}

Qt::ItemFlags TRecipientList::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  // No column is editable, matching setData; only the name column has a check box.
  if (index.column() == kNameColumn) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

void TRecipientList::RowChanged(int index, int firstColumn, int lastColumn, const QList<int>& roles) {
  // this->index is needed because the parameter named index hides the member function.
  emit dataChanged(this->index(index, firstColumn), this->index(index, lastColumn), roles);
}

void TRecipientList::AllChecksChanged() {
  // An empty list has no row to signal; index(-1, ...) would be invalid.
  if (rows_.Empty()) return;
  emit dataChanged(index(0, kNameColumn), index(Count() - 1, kNameColumn), {Qt::CheckStateRole});
}

}  // namespace recipients
