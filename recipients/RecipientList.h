#pragma once
#include <QAbstractTableModel>
#include <QVariant>
#include <string>
#include <utility>
#include <vector>

#include "recipients/RecipientItem.h"
#include "recipients/RowStore.h"

namespace recipients {

// The rows of the recipient list, in insertion order, behind the list view.
// A packed store keeps a million rows cheap; the view asks only for the rows
// it paints, and texts cross into Qt's Unicode only there.
class TRecipientList : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The list's other columns, when it has them, follow 结果: the first at
  // kColumnCount.
  enum Column { kNameColumn = 0, kAddressColumn = 1, kResultColumn = 2, kColumnCount = 3 };
  // data(): true for a row whose address gets no more mail; the view
  // greys it.
  static constexpr int kSuppressedRole = Qt::UserRole + 1;

  explicit TRecipientList(QObject* parent = nullptr);

  // The picture of a status number, as the view shows it beside the name.
  // The list itself draws nothing: it lives without a screen.
  using PictureSource = QVariant (*)(int image);
  void SetPictures(PictureSource pictures) { pictures_ = pictures; }

  int Count() const { return static_cast<int>(rows_.Size()); }
  // A copy of one row, or of every row.
  TRecipientItem Row(int index) const;
  std::vector<TRecipientItem> Rows() const;
  std::string_view Name(int index) const { return rows_.Name(static_cast<size_t>(index)); }
  std::string_view Address(int index) const { return rows_.Address(static_cast<size_t>(index)); }
  bool Checked(int index) const { return rows_.Checked(static_cast<size_t>(index)); }
  // The names of the other columns a table brought (UTF-8), and a row's
  // values in their order.
  const std::vector<std::string>& FieldNames() const { return rows_.FieldNames(); }
  bool HasFields() const { return !rows_.FieldNames().empty(); }
  std::vector<std::string> Values(int index) const { return rows_.Values(static_cast<size_t>(index)); }
  // The folder of the file the rows came from (UTF-8): the names of files
  // in their cells are read from there. Empty for rows from elsewhere;
  // every replacement of the rows forgets it.
  const std::string& SourceFolder() const { return sourceFolder_; }
  void SetSourceFolder(std::string folder) { sourceFolder_ = std::move(folder); }

  // A new row is unchecked and shows picture 0.
  void Append(std::string name, std::string address);
  // Appends many rows with a single model reset; each row is stored as given.
  void AppendRows(std::vector<TRecipientItem> rows);
  void Clear();
  // Clear and AppendRows in one model reset; the list's field names become
  // `fieldNames`.
  void ReplaceRows(std::vector<TRecipientItem> rows, std::vector<std::string> fieldNames = {});
  void ReplaceRows(RowStore rows);

  void SetName(int index, std::string name);
  void SetAddress(int index, std::string address);
  void SetChecked(int index, bool checked);
  void SetStatusImage(int index, int image);
  // The picture and the result text together; the text is also the row's
  // tooltip, followed by the detail (how the row went) when there is one.
  void SetOutcome(int index, int image, std::string result, std::string detail = {});
  // Removes the rows at the given positions (any order, duplicates allowed).
  void RemoveRows(std::vector<int> rows);

  void CheckAll();
  void UncheckAll();
  void InvertChecks();

  // Rows whose address is on the list of those that get no more mail:
  // unticked, greyed, `result` (UTF-8) in 结果 and `detail` (code page) in
  // the tooltip; CheckAll and InvertChecks pass over them until the rows
  // are replaced. One signal for them all: an import may bring thousands.
  struct SuppressedRow {
    int row = 0;
    std::string result;
    std::string detail;
  };
  void MarkSuppressed(const std::vector<SuppressedRow>& rows);
  bool Suppressed(int index) const;
  // Says that rows just came in from outside (a file, a database, a log
  // written back), after they replaced the list.
  void NoteImported() { emit Imported(); }

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  void Imported();

 private:
  void RowChanged(int index, int firstColumn, int lastColumn, const QList<int>& roles);
  void AllChecksChanged();
  void UncheckSuppressed();

  // The result text and the detail of a row by its position; rows past the
  // end of either have none. Both are kept only up to the last row that has one.
  std::string Result(size_t row) const;
  std::string Detail(size_t row) const;
  // Follows a removal of rows from the store.
  void DropResults(const std::vector<bool>& removed);

  RowStore rows_;
  std::vector<std::string> results_;
  std::vector<std::string> details_;
  std::string sourceFolder_;
  std::vector<bool> suppressed_;  // up to the last suppressed row
  PictureSource pictures_ = nullptr;
};

}  // namespace recipients
