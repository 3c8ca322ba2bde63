/*
 * The history tab lists every run in RunHistory. Selecting a run opens it into a RunRowsModel, a
 * heading line and three charts. The buttons pass the failed rows to the resend callback or export
 * an HTML or PDF report, and the keep-days box writes straight to the history. opened_ records the
 * open run; its zero start value gates resending and exporting. Refresh rebuilds the list and
 * reopens the same run when it is still listed.
 */
#include "app/history/HistoryTab.h"

#include <QChartView>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/history/HistoryCharts.h"
#include "app/history/HistoryReport.h"
#include "app/history/RunRowsModel.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/TextBoundary.h"

namespace campaign {

namespace {

// Each list item carries its run id in column 0 under this role.
constexpr int kIdRole = Qt::UserRole;

QPushButton* NewButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

// resend may be empty, and ResendFailed then does nothing.
HistoryTab::HistoryTab(RunHistory& history, std::function<void(std::vector<RunRow>)> resend, QWidget* parent)
    : QWidget(parent), history_(history), resend_(std::move(resend)) {
  setObjectName(QStringLiteral("HistoryTab"));
  runs_ = new QTreeWidget(this);
  runs_->setObjectName(QStringLiteral("RunList"));
  runs_->setAccessibleName(QStringLiteral("发送记录"));
  runs_->setRootIsDecorated(false);
  runs_->setHeaderLabels({QStringLiteral("开始时间"), QStringLiteral("邮件标题"), QStringLiteral("发件账号"),
                          QStringLiteral("总数"), QStringLiteral("成功"), QStringLiteral("失败"),
                          QStringLiteral("未知"), QStringLiteral("未发送"), QStringLiteral("用时")});
  rowsView_ = new QTableView(this);
  rowsView_->setObjectName(QStringLiteral("RunRowsView"));
  rowsView_->setAccessibleName(QStringLiteral("本次发送的地址"));
  rowsView_->verticalHeader()->hide();
  rowsView_->horizontalHeader()->setStretchLastSection(true);
  rowsView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  heading_ = new QLabel(QStringLiteral("请选择一次发送"), this);
  heading_->setObjectName(QStringLiteral("RunHeading"));
  heading_->setWordWrap(true);
  resendAll_ = new QCheckBox(QStringLiteral("包括永久失败的地址"), this);
  resendAll_->setObjectName(QStringLiteral("ResendAllBox"));
  resendButton_ = NewButton(QStringLiteral("重发失败的地址"), "ResendButton", this);
  htmlButton_ = NewButton(QStringLiteral("导出 HTML 报告..."), "ExportHtmlButton", this);
  pdfButton_ = NewButton(QStringLiteral("导出 PDF 报告..."), "ExportPdfButton", this);
  auto* refresh = NewButton(QStringLiteral("刷新"), "RefreshButton", this);
  keepDays_ = new QSpinBox(this);
  keepDays_->setObjectName(QStringLiteral("KeepDaysEdit"));
  keepDays_->setRange(1, 3650);
  keepDays_->setSuffix(QStringLiteral(" 天"));
  keepDays_->setAccessibleName(QStringLiteral("发送记录保留天数"));
  // The value is set before the valueChanged connection below, so the initial value is not written
  // back to the history.
  keepDays_->setValue(history_.KeepDays());

  auto* top = new QHBoxLayout;
  top->addWidget(refresh);
  top->addStretch(1);
  top->addWidget(new QLabel(QStringLiteral("保留"), this));
  top->addWidget(keepDays_);
  auto* actions = new QHBoxLayout;
  actions->addWidget(resendButton_);
  actions->addWidget(resendAll_);
  actions->addStretch(1);
  actions->addWidget(htmlButton_);
  actions->addWidget(pdfButton_);

  auto* detail = new QWidget(this);
  auto* detailLayout = new QVBoxLayout(detail);
  detailLayout->setContentsMargins(0, 0, 0, 0);
  detailLayout->addWidget(heading_);
  chartRow_ = new QHBoxLayout;
  detailLayout->addLayout(chartRow_);
  detailLayout->addLayout(actions);
  detailLayout->addWidget(rowsView_, 1);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(runs_);
  splitter->addWidget(detail);
  splitter->setStretchFactor(1, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(splitter, 1);

  connect(refresh, &QPushButton::clicked, this, &HistoryTab::Refresh);
  // A null item, such as after clearing, is ignored.
  connect(runs_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item != nullptr) OpenRun(item->data(0, kIdRole).toLongLong());
  });
  connect(resendButton_, &QPushButton::clicked, this, &HistoryTab::ResendFailed);
  connect(htmlButton_, &QPushButton::clicked, this, [this] { ChooseAndExport(false); });
  connect(pdfButton_, &QPushButton::clicked, this, [this] { ChooseAndExport(true); });
  connect(keepDays_, &QSpinBox::valueChanged, this, [this](int days) { history_.SetKeepDays(days); });
  // These stay disabled until OpenRun finds a run.
  for (QPushButton* button : {resendButton_, htmlButton_, pdfButton_}) button->setEnabled(false);
  Refresh();
}

// The view is detached first because model_ is destroyed with the members. rowsView_, a child
// widget, lives until QWidget's own destructor and would otherwise point at a freed model.
HistoryTab::~HistoryTab() {
  rowsView_->setModel(nullptr);
}

void HistoryTab::Refresh() {
  const std::int64_t keep = opened_;
  // Blocking signals stops clearing and refilling from firing currentItemChanged and opening runs
  // partway through. The kept run is opened once, explicitly, at the end.
  const QSignalBlocker quiet(runs_);
  runs_->clear();
  QTreeWidgetItem* chosen = nullptr;
  for (const HistoryRun& run : history_.Runs()) {
    auto* item = new QTreeWidgetItem(runs_);
    item->setData(0, kIdRole, static_cast<qlonglong>(run.id));
    item->setText(0, run.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    item->setText(1, QString::fromUtf8(run.subject.data(), static_cast<qsizetype>(run.subject.size())));
    item->setText(2, platform::qt::ToQString(run.account));
    const int counts[] = {run.total, run.sent, run.failed, run.unknown, run.skipped};
    // Columns 3 to 7 take the counts in header order: total, sent, failed, unknown and skipped.
    for (int i = 0; i < 5; ++i) item->setText(3 + i, QString::number(counts[i]));
    item->setText(8, run.ended.isValid() ? DurationText(run.DurationMs()) : QStringLiteral("进行中"));
    if (run.id == keep) chosen = item;
  }
  if (chosen != nullptr) {
    runs_->setCurrentItem(chosen);
    OpenRun(keep);
  }
}

// The view drops its model before the new one replaces the old unique_ptr, so it never refers to a
// freed model.
void HistoryTab::OpenRun(std::int64_t run) {
  opened_ = run;
  const std::optional<HistoryRun> head = history_.Run(run);
  rowsView_->setModel(nullptr);
  model_ = std::make_unique<RunRowsModel>(history_, run);
  rowsView_->setModel(model_.get());
  if (head) {
    heading_->setText(QStringLiteral("%1　服务器 %2:%3（%4），连接数 %5，用时 %6")
                          .arg(head->started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                               platform::qt::ToQString(head->host))
                          .arg(head->port)
                          .arg(SecurityName(head->security))
                          .arg(head->options.connections)
                          .arg(DurationText(head->DurationMs())));
  }
  // Resend and both exports are enabled only when the run exists.
  for (QPushButton* button : {resendButton_, htmlButton_, pdfButton_}) button->setEnabled(head.has_value());
  ShowCharts();
}

void HistoryTab::ShowCharts() {
  // The old chart views are deleted and new ones built on every open. Deleting a widget also takes
  // it out of chartRow_.
  for (QChartView* chart : charts_) delete chart;
  charts_.clear();
  const std::optional<HistoryRun> head = history_.Run(opened_);
  if (!head) return;
  charts_ = {NewOutcomeChart(*head, this), NewReasonChart(history_.FailureCauses(opened_), this),
             NewRateChart(history_.SendingRate(opened_), this)};
  for (QChartView* chart : charts_) chartRow_->addWidget(chart);
}

std::vector<QImage> HistoryTab::Pictures() const {
  std::vector<QImage> pictures;
  for (QChartView* chart : charts_) {
    // For example, a visible chart 280 wide is grabbed at 640x400 and then set back to 280.
    const QSize shown = chart->size();
    // A tab not yet shown has laid out nothing: the report gets pictures of a fair size all the same.
    if (!chart->isVisible() || shown.width() < 300) chart->resize(640, 400);
    pictures.push_back(chart->grab().toImage());
    if (chart->isVisible()) chart->resize(shown);
  }
  return pictures;
}

void HistoryTab::ResendFailed() {
  // Nothing happens when no run is open or there is no callback.
  if (opened_ == 0 || !resend_) return;
  const bool all = resendAll_->isChecked();
  // With the box unticked this passes true, which the messages below tie to temporary failures
  // only.
  std::vector<RunRow> rows = history_.FailedRows(opened_, !all);
  if (rows.empty()) {
    platform::qt::ShowInformation(this, all ? QStringLiteral("这次发送没有失败的地址。")
                                            : QStringLiteral("这次发送没有临时失败的地址；要重发全部失败的地址，请勾选“包括永久失败的地址”。"));
    return;
  }
  resend_(std::move(rows));
}

// Pictures grabs the charts as they stand at export time.
void HistoryTab::ExportHtml(const QString& path) { WriteHtmlReport(path, ReportOf(history_, opened_, Pictures())); }

void HistoryTab::ExportPdf(const QString& path) { WritePdfReport(path, ReportOf(history_, opened_, Pictures())); }

void HistoryTab::ChooseAndExport(bool pdf) {
  if (opened_ == 0) return;
  const QString filter = pdf ? QStringLiteral("PDF 文件 (*.pdf)") : QStringLiteral("网页文件 (*.html *.htm)");
  // An empty path means the dialog was cancelled.
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出发送报告"), QString(), filter);
  if (path.isEmpty()) return;
  // Both writers throw platform::FileError when the file cannot be written. The export runs inside
  // GuardCommand with this tab as its widget.
  platform::qt::GuardCommand(this, [&] {
    if (pdf) {
      ExportPdf(path);
    } else {
      ExportHtml(path);
    }
  });
}

}  // namespace campaign
