/*
 * Wires the preview, test-mail and .eml export buttons to the recipient list, its view's selection
 * and the campaign sender. Each command takes the sender's message snapshot when it is clicked,
 * picks rows from the checked boxes or the selection, and runs wrapped in GuardCommand with the
 * window as parent. The test mail is a TestMail object held in test_. Its Finished signal comes
 * back queued to OnTestFinished, which releases it, turns the button back on and either reports
 * the server's reply or raises ServerQuestion. RunStarted and RunEnded from the sender both lead
 * to UpdateButtons.
 */
#include "app/campaign/LookBeforeSend.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QTreeView>

#include "app/campaign/CampaignSender.h"
#include "campaign/EmlExport.h"
#include "campaign/MessagePreview.h"
#include "app/campaign/PreviewDialog.h"
#include "campaign/TestMail.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/TextBoundary.h"
#include "recipients/AddressCheck.h"
#include "recipients/RecipientList.h"

namespace campaign {

namespace {

// Cancelling the dialog gives an empty string, which ExportEmlFiles takes as giving up.
QString DefaultFolder(QWidget* parent) {
  return QFileDialog::getExistingDirectory(parent, QStringLiteral("选择导出 .eml 文件的文件夹"));
}

// std::nullopt means the dialog was cancelled; a blank answer still comes back as a value, and
// SendTestMail refuses it with its own message.
std::optional<QString> AskAddress(QWidget* parent, const QString& offered) {
  bool ok = false;
  const QString address = QInputDialog::getText(parent, QStringLiteral("发送测试邮件"),
                                                QStringLiteral("测试邮件发送到:"), QLineEdit::Normal, offered, &ok);
  if (!ok) return std::nullopt;
  return address;
}

}  // namespace

// Parented to the window, so the object is deleted with it; chooseFolder_ starts as the desktop
// dialog until SetFolderChooser replaces it.
LookBeforeSend::LookBeforeSend(CampaignSender& sender, const recipients::TRecipientList& list, QTreeView* listView,
                               LookButtons buttons, QWidget* window)
    : QObject(window),
      sender_(sender),
      list_(list),
      listView_(listView),
      buttons_(buttons),
      window_(window),
      chooseFolder_(DefaultFolder) {
  connect(buttons_.preview, &QAbstractButton::clicked, this, &LookBeforeSend::Preview);
  connect(buttons_.testMail, &QAbstractButton::clicked, this, &LookBeforeSend::SendTestMail);
  connect(buttons_.exportEml, &QAbstractButton::clicked, this, &LookBeforeSend::ExportEmlFiles);
  // Both ends of a run go to UpdateButtons, which reads sender_.Running() at that moment rather
  // than relying on which signal arrived.
  connect(&sender_, &CampaignSender::RunStarted, this, &LookBeforeSend::UpdateButtons);
  connect(&sender_, &CampaignSender::RunEnded, this, &LookBeforeSend::UpdateButtons);
}

LookBeforeSend::~LookBeforeSend() {
  // The test mail's thread must not report into a window that is gone.
  if (test_) test_->disconnect(this);
}

// The list index travels inside the RunRow, so a preview position maps one to one onto a list row.
RunRow LookBeforeSend::RowAt(int index) const {
  const recipients::TRecipientItem item = list_.Row(index);
  return RunRow{index, item.name, item.address, item.values};
}

// The row the cursor is on, else the first checked one.
std::optional<RunRow> LookBeforeSend::SelectedRow() const {
  // A selected row at or past list_.Count() is ignored and the search falls through to the checked
  // rows; with no selection model only checked rows count.
  if (QItemSelectionModel* selection = listView_->selectionModel()) {
    const QModelIndexList rows = selection->selectedRows();
    if (!rows.isEmpty() && rows.first().row() < list_.Count()) return RowAt(rows.first().row());
  }
  // The first checked row wins: with rows 3 and 7 checked and nothing selected, row 3 is used.
  for (int row = 0; row < list_.Count(); ++row) {
    if (list_.Row(row).checked) return RowAt(row);
  }
  return std::nullopt;
}

// The checked rows, or the selected one when none is checked.
std::vector<RunRow> LookBeforeSend::RowsToExport() const {
  std::vector<RunRow> rows;
  for (int row = 0; row < list_.Count(); ++row) {
    if (list_.Row(row).checked) rows.push_back(RowAt(row));
  }
  // The selection is consulted only when no row is checked, so checking any row makes the export
  // ignore it; selected rows out of range are dropped.
  if (rows.empty() && listView_->selectionModel() != nullptr) {
    for (const QModelIndex& index : listView_->selectionModel()->selectedRows()) {
      if (index.row() < list_.Count()) rows.push_back(RowAt(index.row()));
    }
  }
  return rows;
}

void LookBeforeSend::Preview() {
  platform::qt::GuardCommand(window_, [this] {
    const std::optional<RunRow> row = SelectedRow();
    if (!row) {
      platform::qt::ShowInformation(window_, QStringLiteral("请先选择或勾选一个收件人。"));
      return;
    }
    // Every row of the list, one at a time, merged with the message as it
    // stands now; the rows are read as they are shown.
    const MessageTemplate message = sender_.MessageSnapshot();
    // Positions are plain list indices, unchecked rows included, and the dialog opens on the
    // chosen row; exec() blocks until it closes, so the lambda's capture of this ends with the
    // local dialog.
    PreviewDialog dialog([this, message](int position) { return PreviewRow(message, RowAt(position)); },
                         list_.Count(), row->index, window_);
    dialog.exec();
  });
}

void LookBeforeSend::SendTestMail() {
  // One test mail at a time, and none during a run: a click that arrives anyway returns silently,
  // matching the disabled button.
  if (test_ || sender_.Running()) return;
  platform::qt::GuardCommand(window_, [this] {
    const SendSettings settings = sender_.SettingsSnapshot();
    MessageTemplate message = sender_.MessageSnapshot();
    // The sender's own address is offered as the default recipient.
    const std::optional<QString> typed = AskAddress(window_, platform::qt::ToQString(settings.fromAddress));
    if (!typed) return;
    const std::string address = platform::qt::FromQString(typed->trimmed());
    if (address.empty()) {
      platform::qt::ShowInformation(window_, QStringLiteral("请输入测试邮件的收件地址。"));
      return;
    }
    const std::string problem = recipients::AddressProblem(address);
    if (!problem.empty()) {
      platform::qt::ShowInformation(window_, QStringLiteral("测试邮件的收件地址无效：") + QString::fromUtf8(problem));
      return;
    }
    // Copied before message is moved into TestMail below; after the move message may no longer
    // hold it.
    const std::string token = message.fromAddress;
    // A later failure pairs its outcome with these settings, not with whatever the settings hold
    // by the time Finished arrives.
    testSettings_ = settings;
    // The message as the selected row would get it, sent to the address typed.
    RunRow row = SelectedRow().value_or(RunRow{});
    row.address = address;
    // Parented to this, so an unfinished TestMail is deleted with it; test_ is a QPointer and
    // becomes null if the TestMail is deleted elsewhere.
    test_ = new TestMail(settings, std::move(message), token, std::move(row), this);
    // Queued, so OnTestFinished runs on this object's thread even when Finished is emitted from
    // the test's thread.
    connect(test_, &TestMail::Finished, this, &LookBeforeSend::OnTestFinished, Qt::QueuedConnection);
    UpdateButtons();
    test_->Start();
  });
}

void LookBeforeSend::OnTestFinished(bool sent, const QString& reply) {
  // The outcome is read before deleteLater, which only defers deletion to the event loop.
  RowOutcome row;
  if (test_) {
    row = test_->Outcome();
    test_->deleteLater();
  }
  // Cleared before UpdateButtons, so the test button is enabled again when the sender is idle.
  test_ = nullptr;
  UpdateButtons();
  // An untrusted certificate or a refused plain login goes to the window as ServerQuestion,
  // together with the settings this attempt used, and no failure box is shown.
  if (!sent && (row.untrustedCertificate.Known() || row.plainLoginRefused)) {
    emit ServerQuestion(row, testSettings_);
    return;
  }
  const QString outcome = sent ? QStringLiteral("测试邮件已发送。") : QStringLiteral("测试邮件发送失败。");
  platform::qt::ShowInformation(window_, outcome + QStringLiteral("\n服务器回复：") + reply);
}

void LookBeforeSend::ExportEmlFiles() {
  platform::qt::GuardCommand(window_, [this] {
    const std::vector<RunRow> rows = RowsToExport();
    if (rows.empty()) {
      platform::qt::ShowInformation(window_, QStringLiteral("请先选择或勾选一个收件人。"));
      return;
    }
    const QString folder = chooseFolder_(window_);
    if (folder.isEmpty()) return;
    // QFile::encodeName turns the folder into the file system's 8-bit form, because ExportEml
    // takes its path as a std::string.
    const EmlExportResult result =
        ExportEml(rows, sender_.MessageSnapshot(), QFile::encodeName(folder).toStdString());
    QString text = QStringLiteral("已导出 %1 个文件到 %2").arg(result.written.size()).arg(folder);
    // Each row that failed adds one line with its address and the reason ExportEml gave.
    for (const auto& [row, reason] : result.failed) {
      text += QStringLiteral("\n未导出 ") + platform::qt::ToQString(row.address) + QStringLiteral("：") +
              QString::fromUtf8(reason);
    }
    platform::qt::ShowInformation(window_, text);
  });
}

void LookBeforeSend::UpdateButtons() {
  const bool idle = !sender_.Running();
  buttons_.preview->setEnabled(idle);
  buttons_.exportEml->setEnabled(idle);
  // The test button also stays off while a test mail is out; preview and export depend on the run
  // alone.
  buttons_.testMail->setEnabled(idle && !test_);
}

}  // namespace campaign
