#include "cli/SendJob.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "campaign/AttachmentList.h"
#include "campaign/ContentPanel.h"
#include "campaign/EmlExport.h"
#include "campaign/ReasonsCsv.h"
#include "cli/ListFile.h"
#include "cli/SetupFile.h"
#include "cli/StartError.h"
#include "platform/FileReplacement.h"
#include "platform/PrintableText.h"
#include "platform/System.h"
#include "platform/TextDecoding.h"
#include "recipients/AddressFiles.h"
#include "recipients/RecipientItem.h"

namespace cli {

namespace {

// The write end is all the handler touches: a signal may come at any time.
int interruptPipe[2] = {-1, -1};

void OnSigint(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(interruptPipe[1], &byte, 1);
}

QString Shown(const std::string& codePageBytes) {
  // A list's address or name may hold what a terminal would act on.
  return QString::fromStdString(platform::System::AnsiCodePage().ToUtf8Lenient(platform::PrintableText(codePageBytes)));
}

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::string BodyText(const QString& path) {
  try {
    const std::string bytes = platform::ReadWholeFile(LocalPath(path));
    return campaign::BodyTextFromFile(platform::DecodeText(bytes, platform::System::AnsiCodePage()).utf8);
  } catch (const std::exception& error) {
    throw StartError(QStringLiteral("无法读取邮件内容 %1：%2 (cannot read the body file)")
                         .arg(path, QString::fromUtf8(error.what())));
  }
}

bool IsOpen(campaign::JournalState state) {
  return state == campaign::JournalState::Queued || state == campaign::JournalState::NotSent;
}

campaign::JournalState StateOf(campaign::RowResult result) {
  switch (result) {
    case campaign::RowResult::Sent:
      return campaign::JournalState::Sent;
    case campaign::RowResult::Failed:
      return campaign::JournalState::Failed;
    case campaign::RowResult::Unknown:
      return campaign::JournalState::Unknown;
    case campaign::RowResult::NotSent:
      break;
  }
  return campaign::JournalState::NotSent;
}

// The attachments' paths beside the journal, one a line: the journal keeps
// the message's texts, and a resumed run must send the same files.
QString AttachmentsNoteOf(const QString& journalPath) { return journalPath + QStringLiteral(".attachments"); }

std::vector<campaign::AttachmentFile> AttachmentsOf(const QStringList& paths) {
  QStringList absolute;
  for (const QString& path : paths) absolute.append(QFileInfo(path).absoluteFilePath());
  campaign::AttachmentList list;
  const QStringList missing = list.Add(absolute);
  if (!missing.isEmpty()) {
    throw StartError(QStringLiteral("无法读取附件：%1 (cannot read the attachment)").arg(missing.join(QStringLiteral(", "))));
  }
  return list.Files();
}

std::string Now() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

}  // namespace

// What one run is about: every row of the campaign with what is known of
// it (on a resume, also the rows sent before), and the rows to send now.
struct SendJob::Campaign {
  campaign::SendSettings settings;
  campaign::MessageTemplate message;
  std::vector<campaign::JournalRow> rows;  // in list order
  std::map<int, std::size_t> byIndex;      // list position -> rows
  std::vector<campaign::RunRow> toSend;

  void Index() {
    for (std::size_t i = 0; i < rows.size(); ++i) byIndex[rows[i].row.index] = i;
  }
};

SendJob::SendJob(SendOptions options, QTextStream& out, QTextStream& err)
    : options_(std::move(options)), out_(out), err_(err), clock_(campaign::SteadyClock()) {}

SendJob::~SendJob() {
  // The journal must outlive the run that reports to it.
  run_.reset();
  journal_.reset();
}

int SendJob::Exec() {
  if (options_.help) {
    out_ << HelpText() << Qt::flush;
    return kAllSent;
  }
  if (options_.version) {
    out_ << VersionText() << Qt::flush;
    return kAllSent;
  }
  try {
    return Start();
  } catch (const StartError& error) {
    err_ << QStringLiteral("bulkmail-send: ") << error.Message() << '\n' << Qt::flush;
    return kCouldNotStart;
  } catch (const std::exception& error) {
    // Anything else (a journal that cannot be opened) ends the program
    // with its reason, never with an abort.
    err_ << QStringLiteral("bulkmail-send: 出错 (error): ") << QString::fromUtf8(error.what()) << '\n' << Qt::flush;
    return kCouldNotStart;
  }
}

int SendJob::Start() {
  campaign_ = std::make_unique<Campaign>();
  campaign_->settings =
      ReadSetupFile(options_.settingsPath.isEmpty() ? DefaultSetupPath() : options_.settingsPath);
  campaign_->settings.run.connections = options_.connections;
  campaign_->settings.run.perMinute = options_.perMinute;
  const QString journalPath =
      options_.journalPath.isEmpty() ? campaign::RunJournal::DefaultPath() : options_.journalPath;
  journal_ = std::make_unique<campaign::RunJournal>(journalPath);
  if (options_.resume) {
    PrepareResume();
  } else {
    PrepareNew();
  }
  campaign_->Index();
  return options_.dryRun ? DryRun() : Send();
}

void SendJob::PrepareNew() {
  // The template holds Unicode; the settings file, code page bytes.
  const platform::CodePage& codePage = platform::System::AnsiCodePage();
  campaign::MessageTemplate& message = campaign_->message;
  message.subject = options_.subject.toStdString();
  message.body = BodyText(options_.bodyPath);
  message.contentType = options_.contentType.toStdString();
  message.charSet = options_.charset.toStdString();
  message.fromName = codePage.ToUtf8Lenient(campaign_->settings.fromName);
  message.fromAddress = codePage.ToUtf8Lenient(campaign_->settings.fromAddress);
  message.attachments = AttachmentsOf(options_.attachments);
  LoadedList list = LoadRecipientFile(options_.listPath);
  if (!list.summary.refused.empty() || list.summary.duplicates > 0) {
    err_ << QString::fromStdString(recipients::SummaryText(list.summary)) << '\n' << Qt::flush;
  }
  for (campaign::RunRow& row : list.rows) {
    campaign_->rows.push_back({row, campaign::JournalState::Queued, {}, {}});
    campaign_->toSend.push_back(std::move(row));
  }
}

void SendJob::PrepareResume() {
  try {
    campaign_->rows = journal_->Unfinished();
    if (!campaign_->rows.empty()) campaign_->message = journal_->Message();
    QFile note(AttachmentsNoteOf(journal_->Path()));
    if (note.open(QIODevice::ReadOnly)) {
      campaign_->message.attachments =
          AttachmentsOf(QString::fromUtf8(note.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    }
  } catch (const std::exception& error) {
    throw StartError(QStringLiteral("无法读取发送记录 %1：%2 (cannot read the journal)")
                         .arg(journal_->Path(), QString::fromUtf8(error.what())));
  }
  if (campaign_->rows.empty()) {
    throw StartError(QStringLiteral("没有未完成的发送可以继续 (no unfinished run to resume): %1").arg(journal_->Path()));
  }
  for (const campaign::JournalRow& row : campaign_->rows) {
    if (IsOpen(row.state)) campaign_->toSend.push_back(row.row);
  }
}

int SendJob::DryRun() {
  campaign::EmlExportResult result;
  try {
    result = campaign::ExportEml(campaign_->toSend, campaign_->message, LocalPath(options_.outputFolder));
  } catch (const std::exception& error) {
    throw StartError(QStringLiteral("无法写入 .eml 文件：%1 (cannot write the .eml files)").arg(QString::fromUtf8(error.what())));
  }
  for (const auto& [row, why] : result.failed) {
    err_ << Shown(row.address) << ": " << QString::fromStdString(why) << '\n';
  }
  out_ << QStringLiteral("已写入 %1 个 .eml 文件到 %2，未发送任何邮件 (dry run: %1 files written)\n")
              .arg(result.written.size())
              .arg(QDir(options_.outputFolder).absolutePath())
       << Qt::flush;
  return result.failed.empty() ? kAllSent : kSomeNotSent;
}

int SendJob::Send() {
  if (options_.resume) {
    out_ << QStringLiteral("继续上次的发送：还剩 %1 个地址 (resuming)\n").arg(campaign_->toSend.size()) << Qt::flush;
  } else {
    if (!journal_->Unfinished().empty()) {
      err_ << QStringLiteral("上次的发送尚未完成，现由新的发送取代 (the unfinished run is replaced)\n") << Qt::flush;
    }
    journal_->Begin(campaign_->toSend, campaign_->message);
    QStringList paths;
    for (const campaign::AttachmentFile& file : campaign_->message.attachments) paths.append(file.path);
    platform::WriteFileReplacing(LocalPath(AttachmentsNoteOf(journal_->Path())),
                                   paths.join(QLatin1Char('\n')).toStdString());
  }
  run_ = std::make_unique<campaign::CampaignRun>(campaign_->toSend, campaign_->settings, campaign_->message, nullptr);
  run_->SetObserver(journal_.get());
  QEventLoop loop;
  loop_ = &loop;
  campaign::RunEnd end;
  connect(run_.get(), &campaign::CampaignRun::RowFinished, this, &SendJob::OnRowFinished);
  connect(run_.get(), &campaign::CampaignRun::Finished, this, [&](const campaign::RunEnd& finished) {
    end = finished;
    loop.quit();
  });
  WatchInterrupts();
  terminal_ = ::isatty(STDOUT_FILENO) == 1;
  progress_.total = static_cast<int>(campaign_->toSend.size());
  started_ = clock_();
  run_->Start();
  loop.exec();
  run_->Wait();
  loop_ = nullptr;
  ShowProgress(true);
  journal_->EndIfComplete();
  WriteOutputs();
  if (!end.reason.isEmpty()) err_ << end.reason << '\n';
  err_ << Qt::flush;
  return ExitStatusOf(end);
}

void SendJob::WatchInterrupts() {
  if (interruptPipe[0] < 0) {
    if (::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  }
  struct sigaction action {};
  action.sa_handler = OnSigint;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  interrupts_ = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, this);
  connect(interrupts_, &QSocketNotifier::activated, this, &SendJob::OnInterrupt);
}

void SendJob::OnInterrupt() {
  char bytes[16];
  while (::read(interruptPipe[0], bytes, sizeof bytes) > 0) ++interruptCount_;
  if (interruptCount_ == 1) {
    err_ << QStringLiteral("\n正在停止：等待正在发送的邮件发完，再按一次 Ctrl-C 立即中断 "
                           "(stopping after the messages in flight; Ctrl-C again to cut them off)\n")
         << Qt::flush;
    run_->Pause();
  } else {
    run_->Stop();
  }
}

void SendJob::OnRowFinished(int row, const campaign::RowOutcome& outcome) {
  // The run reports the row's position in the list.
  campaign::JournalRow& kept = campaign_->rows[campaign_->byIndex.at(row)];
  const campaign::RunRow& sent = kept.row;
  kept.state = StateOf(outcome.result);
  kept.reason = outcome.reason;
  kept.time = Now();
  if (outcome.result == campaign::RowResult::NotSent) return;
  ++progress_.done;
  if (outcome.result == campaign::RowResult::Sent) {
    ++progress_.sent;
  } else {
    ++progress_.failed;
    if (!terminal_) err_ << Shown(sent.address) << ": " << campaign::ReasonDetail(outcome.reason) << '\n' << Qt::flush;
  }
  ShowProgress(false);
}

void SendJob::ShowProgress(bool final) {
  progress_.elapsed = clock_() - started_;
  const QString line = ProgressText(progress_);
  if (terminal_) {
    out_ << '\r' << line << QStringLiteral("\x1b[K") << (final ? "\n" : "") << Qt::flush;
  } else {
    out_ << line << '\n' << Qt::flush;
  }
}

void SendJob::WriteOutputs() {
  std::vector<std::string> sent;
  std::vector<std::string> failed;
  std::vector<campaign::FailureRecord> reasons;
  for (const campaign::JournalRow& row : campaign_->rows) {
    recipients::TRecipientItem item;
    item.name = row.row.name;
    item.address = row.row.address;
    if (row.state == campaign::JournalState::Sent) sent.push_back(recipients::AddressLine(item));
    if (row.state == campaign::JournalState::Failed || row.state == campaign::JournalState::Unknown) {
      failed.push_back(recipients::AddressLine(item));
      reasons.push_back({row.row.name, row.row.address, row.time, row.reason});
    }
  }
  const auto write = [this](const QString& path, const auto& bytes) {
    if (path.isEmpty()) return;
    try {
      platform::WriteFileReplacing(LocalPath(path), bytes());
    } catch (const std::exception& error) {
      err_ << QStringLiteral("无法写入 %1：%2 (cannot write the file)\n").arg(path, QString::fromUtf8(error.what()));
    }
  };
  write(options_.successLog, [&] { return recipients::LogFileText(sent); });
  write(options_.failLog, [&] { return recipients::LogFileText(failed); });
  write(options_.reasons, [&] { return campaign::FailureCsv(reasons); });
}

int SendJob::ExitStatusOf(const campaign::RunEnd& end) const {
  // The server field, the server or the login was wrong before any row
  // went out: the run did not start.
  if (progress_.sent == 0 && !end.reason.isEmpty() && !end.paused && interruptCount_ == 0) return kCouldNotStart;
  for (const campaign::JournalRow& row : campaign_->rows) {
    if (row.state != campaign::JournalState::Sent) return kSomeNotSent;
  }
  return kAllSent;
}

}  // namespace cli
