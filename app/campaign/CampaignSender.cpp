#include "app/campaign/CampaignSender.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "app/campaign/ContentPanel.h"
#include "campaign/MergedMessage.h"
#include "campaign/RunJournal.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/TextBoundary.h"
#include "platform/FileReplacement.h"
#include "recipients/AddressFiles.h"
#include "app/recipients/RecipientCommands.h"
#include "recipients/RecipientItem.h"
#include "recipients/RecipientList.h"
#include "app/recipients/RecipientListView.h"
#include "app/recipients/SendLogView.h"
#include "app/recipients/StatusPictures.h"

namespace campaign {

namespace {

// At most this many rows are named in a box; the rest are counted.
constexpr std::size_t kRowsNamed = 10;

QString RowLine(const std::vector<RunRow>& rows, int index) {
  for (const RunRow& row : rows) {
    if (row.index == index) return QStringLiteral("第 %1 行 %2").arg(index + 1).arg(platform::qt::ToQString(row.address));
  }
  return QStringLiteral("第 %1 行").arg(index + 1);
}

// Whether the list's columns can fill every text of the message: a text
// that names a column the list lacks, or a row's file that is not there,
// is told before the first row goes; rows that would show a field blank
// are sent only when the user says so.
bool MergeReady(QWidget* window, const MessageTemplate& message, const std::vector<RunRow>& rows) {
  const std::vector<std::string> problems = MergeProblems(message);
  if (!problems.empty()) {
    QStringList lines;
    for (const std::string& problem : problems) lines << QString::fromStdString(problem);
    platform::qt::ShowInformation(window, lines.join(QLatin1Char('\n')));
    return false;
  }
  const std::vector<MissingRowAttachment> missing = MissingRowAttachments(message, rows);
  if (!missing.empty()) {
    QStringList lines{QStringLiteral("以下 %1 个附件找不到，未开始发送：").arg(missing.size())};
    for (std::size_t i = 0; i < missing.size() && i < kRowsNamed; ++i) {
      lines << RowLine(rows, missing[i].index) + QStringLiteral("：") + missing[i].path;
    }
    platform::qt::ShowInformation(window, lines.join(QLatin1Char('\n')));
    return false;
  }
  const std::vector<RowWithEmptyFields> empty = RowsWithEmptyFields(message, rows);
  if (empty.empty()) return true;
  QStringList lines{QStringLiteral("以下 %1 行的字段为空，邮件中将留空：").arg(empty.size())};
  for (std::size_t i = 0; i < empty.size() && i < kRowsNamed; ++i) {
    QStringList fields;
    for (const std::string& field : empty[i].fields) fields << QString::fromStdString(field);
    lines << RowLine(rows, empty[i].index) + QStringLiteral("：") + fields.join(QStringLiteral("、"));
  }
  lines << QStringLiteral("是否仍然发送？");
  return platform::qt::AskYesNo(window, lines.join(QLatin1Char('\n')), false);
}

// With rows listed and none ticked, a first-time user may not know that
// only ticked rows go: the box says so and offers the whole list. True when
// the user chose the whole list and confirmed it.
bool OfferWholeList(QWidget* window, int rows) {
  const QString none = QStringLiteral("未指定收件人!");
  if (rows < 1) {
    platform::qt::ShowInformation(window, none);
    return false;
  }
  QMessageBox box(QMessageBox::Information, platform::qt::ApplicationTitle(), none, QMessageBox::Ok, window);
  box.setObjectName(QStringLiteral("NoRecipientsBox"));
  box.setInformativeText(QStringLiteral("请勾选要发送的地址（可点 全选）"));
  box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  QPushButton* all = box.addButton(QStringLiteral("发送给全部 %1 个地址").arg(rows), QMessageBox::ActionRole);
  all->setObjectName(QStringLiteral("SendToAllButton"));
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
  if (box.clickedButton() != all) return false;
  return platform::qt::AskYesNo(window, QStringLiteral("是否现在发送邮件给列表中全部 %1 个地址?").arg(rows), false);
}

int PictureOf(RowResult result) {
  switch (result) {
    case RowResult::Sent:
      return recipients::kStatusSent;
    case RowResult::Failed:
      return recipients::kStatusFailed;
    case RowResult::Unknown:
      return recipients::kStatusUnknown;
    case RowResult::NotSent:
      break;
  }
  return recipients::kStatusQueued;
}

}  // namespace

QString SendingStatusText(const std::string& address, int ordinal, int total) {
  // Only the two numbers are formatted: the address is text, never a format.
  return QStringLiteral("正在发送邮件:") + platform::qt::ToQString(address) + QStringLiteral(", [") +
         QString::number(ordinal) + QStringLiteral(" / ") + QString::number(total) + QStringLiteral(" 封]");
}

// Disables the send button and every control that changes the rows for
// as long as it lives, and gives each back the state it had, also when the
// run ends by an exception.
//
// It also holds the size of the labels the run rewrites for every row. A
// label whose text changes asks its parents to lay out again, and that
// request climbs to the page control, which then repaints the whole window:
// several milliseconds a row, more than a fast server takes for the row
// itself. A label of fixed size asks nothing, so only the label repaints.
class CampaignSender::RunLock {
 public:
  explicit RunLock(CampaignSender& sender) : commands_(sender.parts_.commands) {
    Hold(sender.parts_.content->SendButton());
    for (const QPointer<QWidget>& widget : sender.rowChangers_) Hold(widget);
    if (commands_ != nullptr) commands_->SetEditingEnabled(false);
    const ContentPanel& content = *sender.parts_.content;
    for (QWidget* label : {content.StatusLabel(), content.ElapsedLabel(), content.RemainingLabel()}) Freeze(label);
  }
  ~RunLock() {
    for (const Frozen& frozen : frozen_) {
      if (!frozen.widget) continue;
      frozen.widget->setMinimumSize(frozen.minimum);
      frozen.widget->setMaximumSize(frozen.maximum);
    }
    if (commands_ != nullptr) commands_->SetEditingEnabled(true);
    for (const auto& [widget, wasDisabled] : held_) {
      if (widget) widget->setEnabled(!wasDisabled);
    }
  }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  void Hold(QWidget* widget) {
    if (widget == nullptr) return;
    held_.emplace_back(widget, widget->testAttribute(Qt::WA_Disabled));
    widget->setEnabled(false);
  }

  struct Frozen {
    QPointer<QWidget> widget;
    QSize minimum;
    QSize maximum;
  };

  void Freeze(QWidget* widget) {
    frozen_.push_back({widget, widget->minimumSize(), widget->maximumSize()});
    widget->setFixedSize(widget->size());
  }

  QPointer<recipients::RecipientCommands> commands_;
  std::vector<std::pair<QPointer<QWidget>, bool>> held_;
  std::vector<Frozen> frozen_;
};


std::vector<RunRow> CheckedRunRows(const recipients::TRecipientList& list) {
  std::vector<RunRow> rows;
  for (int row = 0; row < list.Count(); ++row) {
    if (!list.Checked(row)) continue;
    recipients::TRecipientItem item = list.Row(row);
    rows.emplace_back(row, std::move(item.name), std::move(item.address), std::move(item.values));
  }
  return rows;
}

CampaignSender::CampaignSender(CampaignParts parts, MonotonicClock clock)
    : parts_(std::move(parts)), clock_(std::move(clock)), session_(std::make_unique<CampaignSession>(nullptr)) {
  // Ten pictures a second follow a run closely enough, and every picture
  // repaints the list, the logs and the labels whole.
  frame_ = new QTimer(this);
  frame_->setInterval(100);
  connect(frame_, &QTimer::timeout, this, &CampaignSender::ReleasePaint);
  // The time goes on while a row waits for a slow server: a window whose
  // clock stands still looks hung.
  tick_ = new QTimer(this);
  tick_->setObjectName(QStringLiteral("ElapsedTick"));
  tick_->setInterval(1000);
  tick_->setTimerType(Qt::PreciseTimer);
  connect(tick_, &QTimer::timeout, this, [this] { ShowTimes(Elapsed(), finished_, total_); });
  const ContentPanel* content = parts_.content;
  if (content == nullptr) return;
  connect(content->StopButton(), &QToolButton::clicked, this, &CampaignSender::Stop);
  connect(content->PauseButton(), &QToolButton::clicked, this, &CampaignSender::PauseOrContinue);
  // A change made while a run goes counts from the next row on.
  for (QLineEdit* edit : {content->SubjectEdit(), content->ContentTypeEdit(), content->CharSetEdit(),
                          content->ReceiptAddressEdit()}) {
    connect(edit, &QLineEdit::textChanged, this, &CampaignSender::PushSnapshot);
  }
  connect(content->ReceiptBox(), &QCheckBox::toggled, this, &CampaignSender::PushSnapshot);
  connect(content->AttachmentColumnBox(), &QComboBox::currentIndexChanged, this, &CampaignSender::PushSnapshot);
  connect(content->BodyMemo(), &QPlainTextEdit::textChanged, this, &CampaignSender::PushSnapshot);
  if (const recipients::TRecipientList* list = parts_.list) {
    parts_.content->SetFieldSource([list] { return list->FieldNames(); });
    // 每行附件列 offers the columns of the list shown now.
    ContentPanel* panel = parts_.content;
    connect(list, &QAbstractItemModel::modelReset, panel, &ContentPanel::ShowColumnChoices);
    connect(list, &QAbstractItemModel::headerDataChanged, panel, &ContentPanel::ShowColumnChoices);
    panel->ShowColumnChoices();
  }
}

CampaignSender::~CampaignSender() { session_->disconnect(this); }

void CampaignSender::SetJournal(RunJournal* journal) {
  if (Running()) return;
  session_ = std::make_unique<CampaignSession>(journal);
  session_->SetHistory(history_);
}

void CampaignSender::SetHistory(RunHistory* history) {
  if (Running()) return;
  history_ = history;
  session_->SetHistory(history);
}

void CampaignSender::OnWaiting(const QDateTime& resumeAt, const QString& why) {
  if (parts_.content == nullptr) return;
  const qint64 seconds = QDateTime::currentDateTime().secsTo(resumeAt);
  const QString text = QStringLiteral("定时发送：%1（%2）").arg(why, CountdownText(seconds));
  parts_.content->StatusLabel()->setText(text);
  parts_.content->StatusLabel()->setToolTip(text);
}

void CampaignSender::SetTimeLimits(int connectMs, int readMs) {
  connectLimitMs_ = connectMs;
  readLimitMs_ = readMs;
}

void CampaignSender::SetRowChangers(std::vector<QWidget*> widgets) {
  rowChangers_.assign(widgets.begin(), widgets.end());
}

SendSettings CampaignSender::SettingsSnapshot() const {
  SendSettings settings = parts_.settings ? parts_.settings() : SendSettings{};
  settings.connectLimitMs = connectLimitMs_;
  settings.readLimitMs = readLimitMs_;
  settings.tlsCaFile = tlsCaFile_;
  return settings;
}

// Unicode throughout: the message's texts never pass the code page.
MessageTemplate CampaignSender::MessageSnapshot() const {
  MessageTemplate message = parts_.content->Template();
  const SendSettings settings = SettingsSnapshot();
  message.fromName = settings.fromName;
  message.fromAddress = Utf8Of(platform::qt::ToQString(settings.fromAddress));
  if (parts_.list != nullptr) {
    message.fieldNames = parts_.list->FieldNames();
    message.listFolder = parts_.list->SourceFolder();
  }
  return message;
}

void CampaignSender::PushSnapshot() {
  if (!Running()) return;
  try {
    session_->UpdateSettings(SettingsSnapshot());
    session_->UpdateMessage(MessageSnapshot());
  } catch (const std::exception&) {
    // A character the code page cannot hold, typed halfway: the run keeps
    // the last fields that could be sent.
  }
}

void CampaignSender::SendToCheckedRecipients() {
  // A press that arrives through any path while a campaign runs must not
  // start a second one inside it.
  if (Running()) return;
  platform::qt::GuardCommand(parts_.window, [this] {
    bool confirmed = false;
    if (PrepareCheckedRecipients() < 1) {
      if (!OfferWholeList(parts_.window, parts_.list->Count())) return;
      parts_.list->CheckAll();
      PrepareCheckedRecipients();
      confirmed = true;
    }
    std::vector<RunRow> rows = CheckedRunRows(*parts_.list);
    if (!MergeReady(parts_.window, MessageSnapshot(), rows)) return;
    if (!confirmed && !platform::qt::AskYesNo(parts_.window, QStringLiteral("是否现在发送邮件?"), false)) return;
    // Formed before the window changes, so a field the code page cannot
    // hold ends the command with nothing half done.
    const SendSettings settings = SettingsSnapshot();
    session_->Begin(rows, MessageSnapshot(), settings.run);
    left_.clear();
    parts_.successList->ClearLines();
    parts_.failList->ClearLines();
    Start(std::move(rows), settings, true);
  });
}

void CampaignSender::Continue() {
  if (Running() || left_.empty()) return;
  platform::qt::GuardCommand(parts_.window, [this] {
    std::vector<RunRow> rows;
    const recipients::TRecipientList& list = *parts_.list;
    for (const RunRow& row : left_) {
      // A row the user has changed since is not the row that was left.
      if (row.index < list.Count() && list.Row(row.index).address == row.address) rows.push_back(row);
    }
    left_.clear();
    if (rows.empty()) {
      UpdateButtons();
      return;
    }
    Start(std::move(rows), SettingsSnapshot(), false);
  });
}

void CampaignSender::Start(std::vector<RunRow> rows, const SendSettings& settings, bool fresh) {
  // 继续 sends the message as the fields now hold it.
  session_->UpdateMessage(MessageSnapshot());
  session_->disconnect(this);
  connect(session_.get(), &CampaignSession::RowStarted, this, &CampaignSender::OnRowStarted);
  connect(session_.get(), &CampaignSession::RowFinished, this, &CampaignSender::OnRowFinished);
  connect(session_.get(), &CampaignSession::Finished, this, &CampaignSender::OnFinished);
  connect(session_.get(), &CampaignSession::Waiting, this, &CampaignSender::OnWaiting);
  session_->SetSchedule(schedule_ ? schedule_() : SendSchedule{});
  userEnded_ = false;
  retried_ = false;
  lock_ = std::make_unique<RunLock>(*this);
  PrepareWindow(static_cast<int>(rows.size()), fresh);
  frame_->start();
  tick_->start();
  session_->Start(settings, std::move(rows));
  UpdateButtons();
  emit RunStarted();
}

int CampaignSender::PrepareCheckedRecipients() {
  if (QItemSelectionModel* selection = parts_.listView->selectionModel()) selection->clearSelection();
  recipients::TRecipientList& list = *parts_.list;
  int checked = 0;
  for (int row = 0; row < list.Count(); ++row) {
    if (!list.Row(row).checked) continue;
    ++checked;
    if (list.Row(row).statusImage != recipients::kStatusQueued) list.SetStatusImage(row, recipients::kStatusQueued);
  }
  return checked;
}

// A run that goes on after 暂停 or 停止 counts on from where the campaign
// stood: its rows, its bar and its time are the campaign's, not the run's.
void CampaignSender::PrepareWindow(int rows, bool fresh) {
  recipients::SetMultiSelect(parts_.listView, false);
  if (fresh || total_ < rows) {
    total_ = rows;
    finished_ = 0;
    elapsedBefore_ = std::chrono::milliseconds(0);
  }
  startedBefore_ = total_ - rows;
  QProgressBar* progress = parts_.content->Progress();
  progress->setMaximum(total_);
  progress->setValue(startedBefore_);
  started_ = clock_();
  ShowTimes(elapsedBefore_, finished_, total_);
}

std::chrono::milliseconds CampaignSender::Elapsed() const { return elapsedBefore_ + (clock_() - started_); }

std::vector<QWidget*> CampaignSender::PaintedPerRow() const {
  const ContentPanel& content = *parts_.content;
  return {parts_.listView, content.StatusLabel(), content.ElapsedLabel(), content.RemainingLabel(),
          content.Progress(), parts_.successList->viewport(), parts_.failList->viewport()};
}

void CampaignSender::HoldPaint() {
  if (paintHeld_) return;
  paintHeld_ = true;
  for (QWidget* widget : PaintedPerRow()) widget->setUpdatesEnabled(false);
}

void CampaignSender::ReleasePaint() {
  if (!paintHeld_) return;
  paintHeld_ = false;
  for (QWidget* widget : PaintedPerRow()) widget->setUpdatesEnabled(true);
}

void CampaignSender::OnRowStarted(int row, int ordinal, int attempt) {
  if (row >= parts_.list->Count()) return;
  HoldPaint();
  const std::string& address = parts_.list->Row(row).address;
  parts_.list->SetStatusImage(row, recipients::kStatusSending);
  SelectOnly(row);
  ScrollIntoView(row);
  QString status = SendingStatusText(address, startedBefore_ + ordinal, total_);
  if (attempt > 0) {
    retried_ = true;
    status = QStringLiteral("第") + QString::number(attempt) + QStringLiteral("次重试，") + status;
  }
  parts_.content->StatusLabel()->setText(status);
  ShowTimes(Elapsed(), finished_, total_);
  QProgressBar* progress = parts_.content->Progress();
  if (attempt == 0 && progress->value() < progress->maximum()) progress->setValue(progress->value() + 1);
  emit RowShown(row);
}

void CampaignSender::OnRowFinished(int row, const RowOutcome& outcome) {
  if (row >= parts_.list->Count()) return;
  HoldPaint();
  const recipients::TRecipientItem item = parts_.list->Row(row);
  if (!question_ && (outcome.untrustedCertificate.Known() || outcome.plainLoginRefused)) question_ = outcome;
  parts_.list->SetOutcome(row, PictureOf(outcome.result), ResultText(outcome).toStdString(), outcome.trace);
  if (outcome.result != RowResult::NotSent) ++finished_;
  if (outcome.result == RowResult::Sent) parts_.successList->AppendLine(recipients::AddressLine(item));
  // A row skipped for the list of addresses that get no more mail is not
  // one to send again: the failure log is for that.
  if (outcome.result == RowResult::Failed && outcome.reason.cause != FailureCause::Suppressed) {
    SelectOnly(row);
    parts_.failList->AppendLine(recipients::AddressLine(item));
  }
}

void CampaignSender::OnFinished(const RunEnd& end) {
  left_ = session_->Left();
  frame_->stop();
  tick_->stop();
  ReleasePaint();
  if (retried_) RebuildFailureLog();
  FinishWindow(end);
  lock_.reset();
  UpdateButtons();
  const std::optional<RowOutcome> question = std::exchange(question_, std::nullopt);
  // The user ended it, or saw why it ended; anything else gets a box.
  if (question) {
    emit ServerQuestion(*question, SettingsSnapshot());
  } else if (!userEnded_ && !end.reason.isEmpty()) {
    platform::qt::ShowInformation(parts_.window, end.reason);
  }
  emit RunEnded();
}

// A row sent in a retry round also failed before: the log keeps only the
// rows that failed in the end, in list order.
void CampaignSender::RebuildFailureLog() {
  parts_.failList->ClearLines();
  for (const std::string& line : session_->FailedLines()) parts_.failList->AppendLine(line);
}

void CampaignSender::Stop() {
  if (!Running()) return;
  userEnded_ = true;
  session_->Stop();
}

void CampaignSender::PauseOrContinue() {
  if (Running()) {
    userEnded_ = true;
    session_->Pause();
    // The rows in flight finish first, which may take a server's while.
    parts_.content->StatusLabel()->setText(QStringLiteral("正在暂停…"));
    return;
  }
  Continue();
}

bool CampaignSender::AskToStopForClose() {
  if (!Running()) return true;
  if (!platform::qt::AskYesNo(parts_.window, QStringLiteral("正在发送邮件，是否停止发送并关闭窗口?"), false)) {
    return false;
  }
  Stop();
  session_->Wait();
  // The run's last reports are still on their way: the window takes them in
  // now, so it closes with the run ended.
  session_->TakeReports();
  return true;
}

void CampaignSender::UpdateButtons() {
  ContentPanel& content = *parts_.content;
  content.StopButton()->setEnabled(Running());
  content.PauseButton()->setEnabled(Running() || CanContinue());
  const QString pause = Running() || !CanContinue() ? QStringLiteral("暂停") : QStringLiteral("继续");
  content.PauseButton()->setText(pause);
  // A screen reader says what a click does now.
  content.PauseButton()->setAccessibleName(pause);
}

void CampaignSender::ShowTimes(std::chrono::milliseconds elapsed, int finished, int total) {
  const std::optional<std::chrono::milliseconds> remaining = EstimateRemaining(elapsed, finished, total);
  parts_.content->ElapsedLabel()->setText(QStringLiteral("已用时间：") +
                                          QString::fromLatin1(FormatClockTime(elapsed).c_str()));
  parts_.content->RemainingLabel()->setText(
      QStringLiteral("剩余时间：") +
      (remaining ? QString::fromLatin1(FormatClockTime(*remaining).c_str()) : QStringLiteral("--:--:--")));
}

// Selects without making the row current: a current row of its own would
// scroll the list row by row.
void CampaignSender::SelectOnly(int row) {
  QItemSelectionModel* selection = parts_.listView->selectionModel();
  if (selection == nullptr) return;
  selection->select(parts_.list->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// A row partly in sight counts as in sight. Any other goes to the top of
// the list, with the rows that come after it below: the list then scrolls
// once a page rather than once a row, and every scroll repaints the list.
void CampaignSender::ScrollIntoView(int row) {
  QTreeView& view = *parts_.listView;
  const QModelIndex index = parts_.list->index(row, 0);
  if (view.visualRect(index).intersects(view.viewport()->rect())) return;
  view.scrollTo(index, QAbstractItemView::PositionAtTop);
}

void CampaignSender::FinishWindow(const RunEnd& end) {
  // A run that went through every row ends on a full bar; one paused or
  // stopped keeps how far it came.
  QProgressBar* progress = parts_.content->Progress();
  if (left_.empty()) progress->setValue(progress->maximum());
  const std::chrono::milliseconds now = clock_();
  elapsedBefore_ += now - started_;
  started_ = now;
  parts_.content->ElapsedLabel()->setText(QStringLiteral("已用时间：") +
                                          QString::fromLatin1(FormatClockTime(elapsedBefore_).c_str()));
  parts_.content->RemainingLabel()->setText(QStringLiteral("剩余时间：00:00:00"));
  const QString summary = session_->Summary(end);
  parts_.content->StatusLabel()->setText(summary);
  parts_.content->StatusLabel()->setToolTip(summary);
  recipients::SetMultiSelect(parts_.listView, true);
}

bool CampaignSender::RestoreUnfinished() {
  if (Running() || !session_->Resume()) return false;
  std::vector<recipients::TRecipientItem> items;
  for (const JournalRow& row : session_->Rows()) {
    const RowOutcome outcome = OutcomeOf(row);
    const bool left = outcome.result == RowResult::NotSent;
    items.push_back({row.row.name, row.row.address, left, PictureOf(outcome.result), ResultText(outcome).toStdString(),
                     row.row.values});
  }
  left_ = session_->Left();
  // 继续 counts on from the rows the campaign had already gone through.
  total_ = static_cast<int>(items.size());
  finished_ = total_ - static_cast<int>(left_.size());
  elapsedBefore_ = std::chrono::milliseconds(0);
  parts_.content->Progress()->setMaximum(std::max(total_, 1));
  parts_.content->Progress()->setValue(finished_);
  // The list as the campaign had it: its columns, and the folder its
  // per-row files are named from.
  const MessageTemplate& message = session_->Message();
  parts_.list->ReplaceRows(std::move(items), message.fieldNames);
  parts_.list->SetSourceFolder(message.listFolder);
  parts_.content->ShowTemplate(message);
  UpdateButtons();
  return true;
}

void CampaignSender::ExportFailureReasons(const QString& path) {
  platform::qt::GuardCommand(parts_.window, [&] {
    platform::WriteFileReplacing(QFile::encodeName(path).toStdString(), session_->FailureCsv());
  });
}

}  // namespace campaign
