#pragma once
#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "recipients/RecipientItem.h"

namespace recipients {

// The rows of the recipient list, in insertion order, behind the list view.
// A plain vector keeps a million rows cheap; the view asks only for the rows
// it paints, and texts cross into Qt's Unicode only there.
class TRecipientList : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kNameColumn = 0, kAddressColumn = 1, kResultColumn = 2, kColumnCount = 3 };

  explicit TRecipientList(QObject* parent = nullptr);

  int Count() const { return static_cast<int>(rows_.size()); }
  const TRecipientItem& Row(int index) const { return rows_.at(static_cast<size_t>(index)); }
  const std::vector<TRecipientItem>& Rows() const { return rows_; }

  // A new row is unchecked and shows picture 0.
  void Append(std::string name, std::string address);
  // Appends many rows with a single model reset; each row is stored as given.
  void AppendRows(std::vector<TRecipientItem> rows);
  void Clear();
  // Clear and AppendRows in one model reset.
  void ReplaceRows(std::vector<TRecipientItem> rows);

  void SetName(int index, std::string name);
  void SetAddress(int index, std::string address);
  void SetChecked(int index, bool checked);
  void SetStatusImage(int index, int image);
  // The picture and the result text together; the text is also the row's tooltip.
  void SetOutcome(int index, int image, std::string result);
  // Removes the rows at the given positions (any order, duplicates allowed).
  void RemoveRows(std::vector<int> rows);

  void CheckAll();
  void UncheckAll();
  void InvertChecks();

  // QAbstractItemModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void RowChanged(int index, int firstColumn, int lastColumn, const QList<int>& roles);
  void AllChecksChanged();

  std::vector<TRecipientItem> rows_;
};

}  // namespace recipients
