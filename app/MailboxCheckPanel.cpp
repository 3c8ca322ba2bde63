/*
 * Runs a mailbox check for bounces and unsubscribe replies on a worker thread and shows it as a
 * row of buttons, a status line and a findings box that starts hidden. Start reads the mailbox
 * setup, makes the suppression sink and the check, then starts the thread. Progress and the
 * outcome come back to the panel's thread as queued calls. ShowOutcome joins the thread, lists the
 * sink's findings and enables Start again. Only one check runs at a time.
 */
#include "app/MailboxCheckPanel.h"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QVBoxLayout>

#include "app/suppression/SuppressionDialog.h"
#include "campaign/SetupFile.h"
#include "platform/qt/Dialogs.h"
#include "campaign/SuppressionSink.h"
#include "mailbox/MailboxCheck.h"

namespace app {

MailboxCheckPanel::MailboxCheckPanel(std::function<QString()> settingsPath, QWidget* parent)
    : QWidget(parent), settingsPath_(std::move(settingsPath)) {
  setObjectName(QStringLiteral("MailboxCheckPanel"));
  start_ = new QPushButton(QStringLiteral("收取退信"), this);
  start_->setObjectName(QStringLiteral("CheckMailboxButton"));
  start_->setAccessibleName(QStringLiteral("收取退信和退订回信"));
  cancel_ = new QPushButton(QStringLiteral("取消"), this);
  cancel_->setObjectName(QStringLiteral("CancelMailboxButton"));
  cancel_->setEnabled(false);
  // What the checks (and the runs) have found, for the user to see and
  // correct: an address listed by mistake gets no mail until removed.
  auto* listButton = new QPushButton(QStringLiteral("退订与退信名单…"), this);
  listButton->setObjectName(QStringLiteral("SuppressionListButton"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("MailboxCheckStatus"));
  status_->setWordWrap(true);
  findings_ = new QPlainTextEdit(this);
  findings_->setObjectName(QStringLiteral("MailboxFindings"));
  findings_->setAccessibleName(QStringLiteral("收取到的退信和退订"));
  findings_->setReadOnly(true);
  // Beyond 5000 lines, the oldest lines are dropped from the top.
  findings_->setMaximumBlockCount(5000);
  findings_->setVisible(false);
  auto* row = new QHBoxLayout;
  row->addWidget(start_);
  row->addWidget(cancel_);
  row->addWidget(status_, 1);
  row->addWidget(listButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(row);
  layout->addWidget(findings_);
  connect(start_, &QPushButton::clicked, this, &MailboxCheckPanel::Start);
  connect(cancel_, &QPushButton::clicked, this, &MailboxCheckPanel::Cancel);
  connect(listButton, &QPushButton::clicked, this, &MailboxCheckPanel::ShowSuppressionList);
}

void MailboxCheckPanel::ShowSuppressionList() {
  platform::qt::GuardCommand(this, [this] {
    campaign::SuppressionList list(campaign::SuppressionList::DefaultPath());
    suppression::SuppressionDialog dialog(list, this);
    dialog.exec();
  });
}

MailboxCheckPanel::~MailboxCheckPanel() {
  // A joinable std::thread that is destroyed without a join ends the program, so the worker is
  // joined here; cancelling first asks the check to end early.
  if (check_) check_->Cancel();
  if (worker_.joinable()) worker_.join();
}

void MailboxCheckPanel::Start() {
  // A second press while a check runs does nothing.
  if (worker_.joinable()) return;
  campaign::MailboxSetup setup;
  try {
    setup = campaign::ReadMailboxSetup(settingsPath_().toStdString());
  } catch (const std::exception& e) {
    // A setup that cannot be read is shown through the same path as a finished check, which
    // restores the buttons.
    ShowOutcome(QString::fromStdString(e.what()), false);
    return;
  }
  list_ = std::make_unique<campaign::SuppressionSink>(campaign::SuppressionList::DefaultPath(),
                                                     setup.options.softBounceLimit);
  check_ = std::make_unique<mailbox::MailboxCheck>(setup.account, mailbox::MailboxState(mailbox::MailboxState::DefaultPath()),
                                                   *list_, setup.options);
  check_->OnProgress([this](const mailbox::CheckProgress& p) {
    // This callback runs on the worker thread: the values are copied into the lambda there, and
    // the label is updated later on the panel's thread.
    QMetaObject::invokeMethod(
        this, [this, folder = QString::fromStdString(p.folder), done = p.done, total = p.total] { ShowProgress(folder, done, total); },
        Qt::QueuedConnection);
  });
  start_->setEnabled(false);
  cancel_->setEnabled(true);
  findings_->clear();
  findings_->setVisible(false);
  status_->setText(QStringLiteral("正在连接 %1……").arg(QString::fromStdString(setup.account.host)));
  // The thread uses check_ and list_, which stay alive until ShowOutcome has joined it.
  worker_ = std::thread([this] {
    const mailbox::CheckOutcome outcome = check_->Run();
    // The list was opened on this thread: it is closed here too.
    list_->Close();
    QMetaObject::invokeMethod(
        this, [this, text = QString::fromStdString(outcome.Text()), complete = outcome.complete] { ShowOutcome(text, complete); },
        Qt::QueuedConnection);
  });
}

void MailboxCheckPanel::Cancel() {
  // Start stays disabled until ShowOutcome runs, so a cancelled check cannot be restarted before
  // its thread has ended.
  if (check_) check_->Cancel();
  cancel_->setEnabled(false);
  status_->setText(QStringLiteral("正在取消……"));
}

void MailboxCheckPanel::ShowProgress(const QString& folder, int done, int total) {
  status_->setText(QStringLiteral("正在收取 %1：%2/%3").arg(folder).arg(done).arg(total));
}

void MailboxCheckPanel::ShowOutcome(const QString& text, bool complete) {
  // The queued call is the worker's last step, so the join waits at most for that lambda to
  // return.
  if (worker_.joinable()) worker_.join();
  if (list_) {
    for (const mailbox::FindingList::Line& line : list_->Lines()) {
      QString shown = QString::fromStdString(line.kind) + QLatin1Char('\t') + QString::fromStdString(line.address);
      if (!line.detail.empty()) shown += QLatin1Char('\t') + QString::fromStdString(line.detail);
      findings_->appendPlainText(shown);
    }
    // The findings box appears only when the sink holds lines. Each line shows the kind, a tab and
    // the address, then a tab and the detail when there is one.
    findings_->setVisible(!list_->Lines().empty());
  }
  status_->setText(text);
  status_->setProperty("complete", complete);
  start_->setEnabled(true);
  cancel_->setEnabled(false);
  // The check is dropped only after the join; list_ stays so its lines remain available to this
  // display.
  check_.reset();
  emit Finished(text);
}

}  // namespace app
