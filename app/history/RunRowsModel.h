#pragma once
#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "campaign/RunHistory.h"

namespace campaign {

// The rows of one run as a table, read from the history a page at a time
// as the view scrolls (canFetchMore/fetchMore): a run of a million rows
// opens at once and never lies in memory whole.
class RunRowsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kPageRows = 500;
  enum Column { ColumnIndex, ColumnName, ColumnAddress, ColumnResult, ColumnReason, ColumnTime, ColumnCount };

  RunRowsModel(RunHistory& history, std::int64_t run, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

  const HistoryRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }

 private:
  RunHistory& history_;
  std::int64_t run_;
  std::vector<HistoryRow> rows_;
  bool atEnd_ = false;
};

// "成功", "失败", "结果未知", "未发送".
QString ResultName(RowResult result);

}  // namespace campaign
