#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "campaign/RunHistory.h"

class QCheckBox;
class QChartView;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class QTreeWidget;

namespace campaign {

class RunRowsModel;

// 发送记录: every run of both faces, newest first; the chosen run's rows
// (fetched as the view scrolls), its pictures, its report as HTML or PDF,
// and 重发失败的地址, which hands the failed rows to the window for a new
// campaign.
class HistoryTab : public QWidget {
  Q_OBJECT

 public:
  // `resend` fills the recipient list with the rows and starts sending.
  HistoryTab(RunHistory& history, std::function<void(std::vector<RunRow>)> resend, QWidget* parent = nullptr);
  ~HistoryTab() override;

  // Reads the runs again, keeping the chosen one when it is still there.
  void Refresh();
  void OpenRun(std::int64_t run);
  std::int64_t OpenedRun() const { return opened_; }
  // The failed rows of the opened run: those that failed for a while, or
  // all of them when 包括永久失败的地址 is ticked.
  void ResendFailed();
  void ExportHtml(const QString& path);
  void ExportPdf(const QString& path);

  QTreeWidget* RunList() const { return runs_; }
  QTableView* RowsView() const { return rowsView_; }
  RunRowsModel* RowsModel() const { return model_.get(); }
  QCheckBox* ResendAllBox() const { return resendAll_; }
  QPushButton* ResendButton() const { return resendButton_; }
  QSpinBox* KeepDaysEdit() const { return keepDays_; }
  std::vector<QChartView*> Charts() const { return charts_; }

 private:
  void ShowCharts();
  std::vector<QImage> Pictures() const;
  void ChooseAndExport(bool pdf);

  RunHistory& history_;
  std::function<void(std::vector<RunRow>)> resend_;
  QTreeWidget* runs_ = nullptr;
  QTableView* rowsView_ = nullptr;
  QLabel* heading_ = nullptr;
  QHBoxLayout* chartRow_ = nullptr;
  std::vector<QChartView*> charts_;
  QCheckBox* resendAll_ = nullptr;
  QPushButton* resendButton_ = nullptr;
  QPushButton* htmlButton_ = nullptr;
  QPushButton* pdfButton_ = nullptr;
  QSpinBox* keepDays_ = nullptr;
  std::unique_ptr<RunRowsModel> model_;
  std::int64_t opened_ = 0;
};

}  // namespace campaign
