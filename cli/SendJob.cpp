/*
 * Runs one command-line send, from the options to an exit status. Exec turns any start failure
 * into status 2. Start reads the settings, opens the journal and the session, prepares a new
 * campaign or resumes the journal's, and then either exports .eml files or sends. Sending runs a
 * local Qt event loop until the session's Finished signal. Meanwhile, row signals update the
 * progress line, the trace and stderr, and SIGINT arrives through a self-pipe that a socket
 * notifier watches. After the loop, the logs and the reasons file are written, and the exit status
 * is worked out from the journal rows.
 */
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
#include "campaign/CampaignSession.h"
#include "campaign/MergedMessage.h"
#include "campaign/MessageComposer.h"
#include "campaign/TemplateFile.h"
#include "campaign/EmlExport.h"
#include "campaign/ReasonsCsv.h"
#include "cli/ListFile.h"
#include "campaign/SetupFile.h"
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

// Only write() is called here, because it is async-signal-safe. The byte wakes the socket
// notifier, and OnInterrupt does the real work inside the event loop. The pipe is non-blocking, so
// the handler never waits, and the result is ignored.
void OnSigint(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(interruptPipe[1], &byte, 1);
}

// Unprintable bytes are filtered while the text is still in the code page. The result is then
// converted leniently to UTF-8 for the Qt streams.
QString Shown(const std::string& codePageBytes) {
  // A list's address or name may hold what a terminal would act on.
  return QString::fromStdString(platform::System::AnsiCodePage().ToUtf8Lenient(platform::PrintableText(codePageBytes)));
}

// Encodes a Qt path with the local file-name encoding, for the std::string file functions.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Reads the raw bytes, decodes them with the system code page given to the decoder, and extracts
// the body text. Any read or decode error becomes a StartError that names the file.
std::string BodyText(const QString& path) {
  try {
    const std::string bytes = platform::ReadWholeFile(LocalPath(path));
    return campaign::BodyTextFromFile(platform::DecodeText(bytes, platform::System::AnsiCodePage()).utf8);
  } catch (const std::exception& error) {
    throw StartError(QStringLiteral("无法读取邮件内容 %1：%2 (cannot read the body file)")
                         .arg(path, QString::fromUtf8(error.what())));
  }
}

// The attachments' paths beside the journal, one a line, as journals kept
// them before they held the attachments themselves.
QString AttachmentsNoteOf(const QString& journalPath) { return journalPath + QStringLiteral(".attachments"); }

// The settings file the run reads: the one named, else the window's.
std::string SetupPathOf(const SendOptions& options) {
  // An empty settings path on the command line means the default location.
  return options.settingsPath.isEmpty() ? campaign::DefaultSetupPath() : LocalPath(options.settingsPath);
}

// The files by the window's rules for 添加, with the settings file's limit.
std::vector<campaign::AttachmentFile> AttachmentsOf(const QStringList& paths, const SendOptions& options) {
  QStringList absolute;
  // Paths are made absolute first, so relative ones resolve against the current working directory.
  for (const QString& path : paths) absolute.append(QFileInfo(path).absoluteFilePath());
  campaign::AttachmentList list;
  list.SetSizeLimit(campaign::ReadAttachmentLimit(SetupPathOf(options)));
  // Add returns the paths it could not take. Any such path stops the run instead of sending
  // without that file.
  const QStringList missing = list.Add(absolute);
  if (!missing.isEmpty()) {
    throw StartError(QStringLiteral("无法读取附件：%1 (cannot read the attachment)").arg(missing.join(QStringLiteral(", "))));
  }
  return list.Files();
}

}  // namespace

// Order matters: the file's values come first, then the command line's counts. The plain-login
// flag is always taken from the command line. The pinned fingerprint is replaced only when one is
// given.
campaign::SendSettings SettingsOfRun(const SendOptions& options) {
  campaign::SendSettings settings;
  try {
    settings = campaign::ReadSendSettings(SetupPathOf(options));
  } catch (const campaign::SetupError& error) {
    // The window's sentence, and for a script's log the English beside it.
    throw StartError(QString::fromUtf8(error.what()) + QStringLiteral(" (the settings file cannot be used)"));
  }
  // Any StartError from reading the file has already left the function, so these overrides apply
  // only to a usable file.
  ApplyRunOptions(options, settings.run);
  // Without encryption the password crosses in the clear: only when asked.
  settings.allowPlainLogin = options.allowPlainLogin;
  // An empty fingerprint option leaves the file's pin as it was.
  if (!options.trustFingerprint.isEmpty()) settings.tlsPinnedFingerprint = options.trustFingerprint.toStdString();
  return settings;
}

// The command line counts over the file, as a field typed in the window.
void ApplyRunOptions(const SendOptions& options, campaign::RunOptions& run) {
  // Only options actually given change the run. reuseSession can switch reuse on but never off.
  if (options.connections) run.connections = *options.connections;
  if (options.perMinute) run.perMinute = *options.perMinute;
  if (options.reuseSession) run.reuseSession = true;
}

campaign::SendSchedule ScheduleOf(const SendOptions& options) {
  campaign::SendSchedule schedule;
  schedule.startAt = options.startAt;
  schedule.windowFrom = options.windowFrom;
  schedule.windowTo = options.windowTo;
  schedule.workingDaysOnly = options.workingDays;
  // When no per-day count is given, the schedule gets 0.
  schedule.perDay = options.perDay.value_or(0);
  return schedule;
}

SendJob::SendJob(SendOptions options, QTextStream& out, QTextStream& err)
    : options_(std::move(options)), out_(out), err_(err), clock_(campaign::SteadyClock()) {}

SendJob::~SendJob() {
  // The journal must outlive the run that reports to it.
  session_.reset();
  journal_.reset();
  history_.reset();
}

int SendJob::Exec() {
  // Help and version are answered before any settings or files are read, so they work without a
  // settings file.
  if (options_.help) {
    out_ << HelpText() << Qt::flush;
    return kAllSent;
  }
  if (options_.version) {
    out_ << VersionText() << Qt::flush;
    return kAllSent;
  }
  // Start throws StartError for problems found before sending. Each of them becomes exit status 2
  // here.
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
  // Settings are read first, so an unusable settings file stops the run before a journal is
  // opened.
  settings_ = SettingsOfRun(options_);
  const QString journalPath =
      options_.journalPath.isEmpty() ? campaign::RunJournal::DefaultPath() : options_.journalPath;
  // The journal is opened even for a dry run, because resuming and the journal-path messages need
  // it.
  journal_ = std::make_unique<campaign::RunJournal>(journalPath);
  // A dry run sends nothing, so it must not replace a campaign the journal
  // keeps for --resume.
  const bool keepsJournal = !options_.dryRun || options_.resume;
  // With --dry-run alone, the session gets no journal. With --dry-run --resume, it gets one, so
  // the unfinished campaign can come from it.
  session_ = std::make_unique<campaign::CampaignSession>(keepsJournal ? journal_.get() : nullptr);
  // History and schedule are attached only to real runs; a dry run writes .eml files at once.
  if (!options_.dryRun) {
    // Beside the journal, where the window keeps its own.
    history_ = std::make_unique<campaign::RunHistory>(
        QFileInfo(journalPath).dir().filePath(QFileInfo(campaign::RunHistory::DefaultPath()).fileName()));
    // Pruned before the session is given it, so the run starts with the trimmed history.
    history_->Prune();
    session_->SetHistory(history_.get());
    session_->SetSchedule(ScheduleOf(options_));
  }
  if (options_.resume) {
    PrepareResume();
  } else {
    PrepareNew();
  }
  // Both branches have already prepared the session, so the dry run and the real run read the same
  // rows and message.
  return options_.dryRun ? DryRun() : Send();
}

void SendJob::PrepareNew() {
  campaign::MessageTemplate message;
  message.subject = options_.subject.toStdString();
  message.contentType = options_.contentType.toStdString();
  message.charSet = options_.charset.toStdString();
  // The template is loaded over the fields above. LoadTemplateInto then restores only a non-empty
  // command-line subject.
  if (!options_.templatePath.isEmpty()) LoadTemplateInto(message);
  // A body file is read after the template, so it replaces any body the template had.
  if (!options_.bodyPath.isEmpty()) message.body = BodyText(options_.bodyPath);
  message.fromName = settings_.fromName;
  // The settings keep the sender address as code-page bytes; the message gets it as UTF-8.
  message.fromAddress = platform::System::AnsiCodePage().ToUtf8Lenient(settings_.fromAddress);
  // Command-line attachments are appended after any the template brought.
  for (campaign::AttachmentFile& file : AttachmentsOf(options_.attachments, options_)) {
    message.attachments.push_back(std::move(file));
  }
  message.unsubscribeUrl = options_.unsubscribeUrl.trimmed().toStdString();
  LoadedList list = LoadRecipientFile(options_.listPath, options_.sheet);
  message.fieldNames = std::move(list.fieldNames);
  message.listFolder = QFileInfo(options_.listPath).absolutePath().toStdString();
  // Checked before Begin, so a message that cannot merge leaves the journal's previous campaign
  // untouched.
  CheckMerge(message, list.rows);
  // Refused lines and duplicates are only reported. The run continues with the rows that were
  // accepted.
  if (!list.summary.refused.empty() || list.summary.duplicates > 0) {
    err_ << QString::fromStdString(recipients::SummaryText(list.summary)) << '\n';
    // What the window lists under 查看无效行: the line, why, and the text.
    for (const recipients::RefusedLine& refused : list.summary.refused) {
      err_ << QStringLiteral("  第 %1 行：%2：").arg(refused.line).arg(QString::fromUtf8(refused.reason))
           << QString::fromStdString(platform::PrintableText(list.summary.TextOf(refused))) << '\n';
    }
    err_ << Qt::flush;
  }
  // Only real runs warn here, because a dry run never hands the journal to the session without
  // --resume.
  if (!options_.dryRun && !journal_->Unfinished().empty()) {
    err_ << QStringLiteral("上次的发送尚未完成，现由新的发送取代 (the unfinished run is replaced)\n") << Qt::flush;
  }
  session_->Begin(std::move(list.rows), std::move(message), settings_.run);
  // A new real run removes the old attachments note, so a later --resume cannot pick up a previous
  // campaign's files.
  if (!options_.dryRun) QFile::remove(AttachmentsNoteOf(journal_->Path()));
}

void SendJob::LoadTemplateInto(campaign::MessageTemplate& message) {
  // Saved before loading, because the template writes its own subject into the message.
  const std::string subject = message.subject;
  try {
    campaign::LoadTemplate(options_.templatePath, message);
  } catch (const campaign::ETemplateFile& error) {
    throw StartError(QString::fromUtf8(error.what()) + QStringLiteral(" (cannot read the template)"));
  }
  // Example: --subject "Hi" with a template keeps "Hi", while an empty --subject keeps the
  // template's subject.
  if (!subject.empty()) message.subject = subject;
  // The template's files as the list's own are checked: one gone since it
  // was saved stops the run here, not at its first row.
  QStringList missing;
  // Every unreadable file is collected, so one error names all of them.
  for (const campaign::AttachmentFile& file : message.attachments) {
    if (!QFileInfo(file.path).isReadable()) missing << file.path;
  }
  if (!missing.isEmpty()) {
    throw StartError(QStringLiteral("无法读取附件：%1 (cannot read the attachment)").arg(missing.join(QStringLiteral(", "))));
  }
}

// What a text cannot merge, a file a row names that is not there, and rows
// that would show a field blank: all before the first row goes out.
void SendJob::CheckMerge(const campaign::MessageTemplate& message, const std::vector<campaign::RunRow>& rows) {
  // The three checks run in order: problems in the text stop the run at once, missing row files
  // are listed and then stop it, and blank fields stop it unless they are allowed.
  const std::vector<std::string> problems = campaign::MergeProblems(message);
  if (!problems.empty()) {
    QStringList lines;
    for (const std::string& problem : problems) lines << QString::fromStdString(problem);
    throw StartError(lines.join(QLatin1Char('\n')) + QStringLiteral(" (the message names what the list lacks)"));
  }
  const std::vector<campaign::MissingRowAttachment> missing = campaign::MissingRowAttachments(message, rows);
  if (!missing.empty()) {
    for (const campaign::MissingRowAttachment& file : missing) {
      // file.index counts from zero, so index 0 is printed as 第 1 行.
      err_ << QStringLiteral("  第 %1 行：找不到附件 %2\n").arg(file.index + 1).arg(file.path);
    }
    err_ << Qt::flush;
    throw StartError(QStringLiteral("有 %1 个附件找不到，未发送任何邮件 (attachments are missing)").arg(missing.size()));
  }
  const std::vector<campaign::RowWithEmptyFields> empty = campaign::RowsWithEmptyFields(message, rows);
  if (empty.empty()) return;
  for (const campaign::RowWithEmptyFields& row : empty) {
    QStringList fields;
    for (const std::string& field : row.fields) fields << QString::fromStdString(field);
    err_ << QStringLiteral("  第 %1 行：%2 为空\n").arg(row.index + 1).arg(fields.join(QStringLiteral("、")));
  }
  err_ << Qt::flush;
  // The blank rows have already been listed on stderr, whether or not the run goes on.
  if (!options_.allowEmptyFields) {
    throw StartError(QStringLiteral("有 %1 个收件人的字段为空且没有默认值；仍要发送请加 --allow-empty-fields "
                                    "(fields left blank; add --allow-empty-fields to send anyway)")
                         .arg(empty.size()));
  }
}

void SendJob::PrepareResume() {
  bool resumed = false;
  try {
    // Resume returns false when the journal holds no unfinished campaign; that is reported below
    // with the journal's path.
    resumed = session_->Resume();
    QFile note(AttachmentsNoteOf(journal_->Path()));
    // The note is used only when the resumed campaign carries no attachments of its own, as with
    // journals that kept only the paths beside them.
    if (resumed && session_->Message().attachments.empty() && note.open(QIODevice::ReadOnly)) {
      campaign::MessageTemplate message = session_->Message();
      // One path per line, with empty lines skipped, so a trailing newline adds nothing.
      // AttachmentsOf applies the size limit and rejects missing files again.
      message.attachments =
          AttachmentsOf(QString::fromUtf8(note.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), options_);
      session_->UpdateMessage(message);
    }
  } catch (const StartError&) {
    // Passed on unchanged, so an attachment error is not rewritten as a journal error.
    throw;
  } catch (const std::exception& error) {
    throw StartError(QStringLiteral("无法读取发送记录 %1：%2 (cannot read the journal)")
                         .arg(journal_->Path(), QString::fromUtf8(error.what())));
  }
  if (!resumed) {
    throw StartError(QStringLiteral("没有未完成的发送可以继续 (no unfinished run to resume): %1").arg(journal_->Path()));
  }
  // The campaign's own options, with what this command line says over them.
  settings_.run = session_->Options();
  ApplyRunOptions(options_, settings_.run);
}

int SendJob::DryRun() {
  campaign::EmlExportResult result;
  try {
    // Left() gives the rows without an outcome yet, so a resumed dry run exports only what is
    // still to send.
    result = campaign::ExportEml(session_->Left(), session_->Message(), LocalPath(options_.outputFolder));
  } catch (const std::exception& error) {
    throw StartError(QStringLiteral("无法写入 .eml 文件：%1 (cannot write the .eml files)").arg(QString::fromUtf8(error.what())));
  }
  // A row that cannot be written is reported and skipped; the other files are still written.
  for (const auto& [row, why] : result.failed) {
    err_ << Shown(row.address) << ": " << QString::fromStdString(why) << '\n';
  }
  out_ << QStringLiteral("已写入 %1 个 .eml 文件到 %2，未发送任何邮件 (dry run: %1 files written)\n")
              .arg(result.written.size())
              .arg(QDir(options_.outputFolder).absolutePath())
       << Qt::flush;
  // Any row that failed to export gives exit status 1.
  return result.failed.empty() ? kAllSent : kSomeNotSent;
}

int SendJob::Send() {
  // Set before the rows are taken and the run started, so the session can skip suppressed
  // addresses.
  UseSuppression();
  const std::vector<campaign::RunRow> toSend = session_->Left();
  if (options_.resume) {
    out_ << QStringLiteral("继续上次的发送：还剩 %1 个地址 (resuming)\n").arg(toSend.size()) << Qt::flush;
  }
  QEventLoop loop;
  loop_ = &loop;
  campaign::RunEnd end;
  connect(session_.get(), &campaign::CampaignSession::RowFinished, this, &SendJob::OnRowFinished);
  // The session may signal the same wait more than once. Only a new resume time prints a line.
  QDateTime announced;
  connect(session_.get(), &campaign::CampaignSession::Waiting, this, [&](const QDateTime& resumeAt, const QString& why) {
    if (resumeAt == announced) return;
    announced = resumeAt;
    out_ << why << QStringLiteral(" (waiting until %1)\n").arg(resumeAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
         << Qt::flush;
  });
  // end stays default-constructed unless Finished arrives; the loop below returns only after this
  // handler quits it.
  connect(session_.get(), &campaign::CampaignSession::Finished, this, [&](const campaign::RunEnd& finished) {
    end = finished;
    loop.quit();
  });
  // The SIGINT handler is installed only for the send itself, not while the list and message are
  // being prepared.
  WatchInterrupts();
  // Called before Start because it sets traceEveryRow in settings_, which Start receives.
  OpenTrace();
  // Decides between redrawing one line and writing one line per update.
  terminal_ = ::isatty(STDOUT_FILENO) == 1;
  progress_.total = static_cast<int>(toSend.size());
  started_ = clock_();
  session_->Start(settings_, toSend);
  loop.exec();
  loop_ = nullptr;
  // Forced, so the last counts always appear, and on a terminal the redrawn line is ended with a
  // newline.
  ShowProgress(true);
  if (const int skipped = session_->Skipped(); skipped > 0) {
    out_ << QStringLiteral("跳过 %1 个退订或退信地址 (skipped %1 unsubscribed or bounced addresses)\n").arg(skipped)
         << Qt::flush;
  }
  // Written after a stop or a pause too, so the logs hold whatever rows got an outcome.
  WriteOutputs();
  if (!end.reason.isEmpty()) err_ << end.reason << '\n';
  err_ << Qt::flush;
  return ExitStatusOf(end);
}

void SendJob::UseSuppression() {
  try {
    suppression_ = std::make_unique<campaign::SuppressionList>(campaign::SuppressionList::DefaultPath());
  } catch (const std::exception& error) {
    // Sending past the list unasked would mail people who asked for none.
    if (!options_.ignoreSuppression) {
      throw StartError(QStringLiteral("无法打开退订与退信名单：%1 (cannot open the suppression list; "
                                      "--ignore-suppression sends without it)")
                           .arg(QString::fromUtf8(error.what())));
    }
    suppression_.reset();
  }
  // A null list is passed only when opening failed under --ignore-suppression. The options tell
  // the session whether to apply the list and carry the settings file's hard-bounce choice.
  session_->SetSuppression(suppression_.get(),
                           {!options_.ignoreSuppression, campaign::ReadSuppressesHardBounces(SetupPathOf(options_))});
}

void SendJob::WatchInterrupts() {
  // The pipe is created once per process and reused by any later job.
  if (interruptPipe[0] < 0) {
    // If the pipe cannot be made, no handler is installed and Ctrl-C keeps its default action of
    // ending the process.
    if (::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  }
  struct sigaction action {};
  action.sa_handler = OnSigint;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  // Parented to this job, so it is deleted with it.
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
    // Pause lets the messages in flight finish. ExitStatusOf does not treat the resulting end as a
    // failure to start.
    session_->Pause();
  } else {
    session_->Stop();
  }
}

void SendJob::OnRowFinished(int row, const campaign::RowOutcome& outcome) {
  // Rows that end without being sent or failed are not counted in done.
  if (outcome.result == campaign::RowResult::NotSent) return;
  ++progress_.done;
  // Skipped before the run: the summary counts them.
  if (outcome.reason.cause == campaign::FailureCause::Suppressed) return;
  if (outcome.result == campaign::RowResult::Sent) {
    ++progress_.sent;
  } else {
    ++progress_.failed;
    const campaign::JournalRow* kept = session_->RowAt(row);
    // Per-row failures go to stderr only when stdout is not a terminal; on a terminal they would
    // break into the line being redrawn.
    if (!terminal_ && kept != nullptr) {
      err_ << Shown(kept->row.address) << ": " << campaign::ReasonDetail(outcome.reason) << '\n' << Qt::flush;
    }
  }
  WriteTrace(row, outcome);
  ShowProgress(false);
}

void SendJob::OpenTrace() {
  if (options_.tracePath.isEmpty()) return;
  // Truncated on open, so each run's trace replaces the last one.
  trace_ = std::make_unique<QFile>(options_.tracePath);
  if (!trace_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw StartError(QStringLiteral("无法写入 %1：%2 (cannot write the trace)").arg(options_.tracePath, trace_->errorString()));
  }
  // The dialogue names every recipient: for the user's eyes only.
  trace_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Makes the run keep the server dialogue for every row, not only for failures, so WriteTrace has
  // text for each row.
  settings_.traceEveryRow = true;
}

void SendJob::WriteTrace(int row, const campaign::RowOutcome& outcome) {
  if (!trace_) return;
  const campaign::JournalRow* kept = session_->RowAt(row);
  // A row the session cannot find is written with an empty address rather than being skipped.
  const std::string address = kept != nullptr ? kept->row.address : std::string();
  const QString result = outcome.result == campaign::RowResult::Sent ? QStringLiteral("成功")
                                                                       : campaign::ReasonLabel(outcome.reason);
  trace_->write((QStringLiteral("== ") + Shown(address) + QStringLiteral("：") + result + QStringLiteral(" ==\n")).toUtf8());
  // The dialogue is written as raw bytes; only the header line goes through Shown.
  trace_->write(QByteArray::fromStdString(outcome.trace));
  trace_->flush();
}

void SendJob::ShowProgress(bool final) {
  const std::chrono::milliseconds now = clock_();
  // A line per row would cost a fast run more than its mail: a terminal is
  // redrawn a few times a second, a log gets a line a second.
  const std::chrono::milliseconds every{terminal_ ? 200 : 1000};
  // Example on a terminal: the last line was at 1000 ms, so an update at 1150 ms is dropped and
  // one at 1200 ms is shown. The final call is always shown.
  if (!final && lastShown_ && now - *lastShown_ < every) return;
  lastShown_ = now;
  progress_.elapsed = now - started_;
  const QString line = ProgressText(progress_);
  if (terminal_) {
    // \r returns to the start of the line and \x1b[K clears the rest, so a shorter line leaves no
    // stale characters. Only the final call ends the line.
    out_ << '\r' << line << QStringLiteral("\x1b[K") << (final ? "\n" : "") << Qt::flush;
  } else {
    out_ << line << '\n' << Qt::flush;
  }
}

void SendJob::WriteOutputs() {
  // The bytes come from a callable, so nothing is built for an output that was not asked for. A
  // failed write is reported, and the other outputs are still written.
  const auto write = [this](const QString& path, const auto& bytes) {
    if (path.isEmpty()) return;
    try {
      platform::WriteFileReplacing(LocalPath(path), bytes());
    } catch (const std::exception& error) {
      err_ << QStringLiteral("无法写入 %1：%2 (cannot write the file)\n").arg(path, QString::fromUtf8(error.what()));
    }
  };
  write(options_.successLog, [&] { return recipients::LogFileText(session_->SentLines()); });
  write(options_.failLog, [&] { return recipients::LogFileText(session_->FailedLines()); });
  // None of these write failures changes the exit status.
  write(options_.reasons, [&] { return session_->FailureCsv(); });
}

int SendJob::ExitStatusOf(const campaign::RunEnd& end) const {
  // The server field, the server or the login was wrong before any row
  // went out: the run did not start.
  if (progress_.sent == 0 && !end.reason.isEmpty() && !end.paused && interruptCount_ == 0) return kCouldNotStart;
  // Any journal row in a state other than Sent gives 1, including rows left by a pause or a stop.
  for (const campaign::JournalRow& row : session_->Rows()) {
    if (row.state != campaign::JournalState::Sent) return kSomeNotSent;
  }
  return kAllSent;
}

}  // namespace cli
