/*
 * Runs the --check-mailbox mode: it reads the account and options from the settings file, then
 * runs one MailboxCheck that reports its findings into a SuppressionSink. Each finding is then
 * printed on out as a tab-separated line, followed by the tally summary. Progress and errors go to
 * err, and SIGINT cancels the check while it runs.
 */
#include "cli/MailboxJob.h"

#include <csignal>

#include "campaign/SetupFile.h"
#include "cli/SendJob.h"
#include "campaign/SuppressionSink.h"
#include "mailbox/MailboxCheck.h"

namespace cli {
namespace {

// Set only around check.Run so that the SIGINT handler reaches the live check; null otherwise,
// when the handler does nothing.
mailbox::MailboxCheck* runningCheck = nullptr;

// Only an atomic store: safe in a signal handler.
void CancelOnSignal(int) {
  if (runningCheck != nullptr) runningCheck->Cancel();
}

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

int RunMailboxCheck(const SendOptions& options, QTextStream& out, QTextStream& err) {
  const std::string settingsPath =
      options.settingsPath.isEmpty() ? campaign::DefaultSetupPath() : options.settingsPath.toStdString();
  campaign::MailboxSetup setup;
  try {
    setup = campaign::ReadMailboxSetup(settingsPath);
  } catch (const std::exception& e) {
    err << QStringLiteral("bulkmail-send: ") << Utf8(e.what()) << Qt::endl;
    return kCouldNotStart;
  }
  campaign::SuppressionSink findings(campaign::SuppressionList::DefaultPath(), setup.options.softBounceLimit);
  mailbox::MailboxCheck check(setup.account, mailbox::MailboxState(mailbox::MailboxState::DefaultPath()), findings,
                              setup.options);
  check.OnProgress([&err](const mailbox::CheckProgress& progress) {
    // "\r" rewrites the same line on each update, which is why a newline is written once the check
    // returns.
    err << QStringLiteral("\r收取 %1：%2/%3").arg(Utf8(progress.folder)).arg(progress.done).arg(progress.total)
        << Qt::flush;
  });
  err << QStringLiteral("正在收取 %1 的邮件……").arg(Utf8(setup.account.Key())) << Qt::endl;
  runningCheck = &check;
  auto previous = std::signal(SIGINT, CancelOnSignal);
  const mailbox::CheckOutcome outcome = check.Run();
  std::signal(SIGINT, previous);
  runningCheck = nullptr;
  findings.Close();
  err << Qt::endl;
  for (const mailbox::FindingList::Line& line : findings.Lines()) {
    out << Utf8(line.kind) << QLatin1Char('\t') << Utf8(line.address) << QLatin1Char('\t') << Utf8(line.detail)
        << QLatin1Char('\t') << Utf8(line.source) << Qt::endl;
  }
  out << Utf8(outcome.tally.Summary()) << Qt::endl;
  // An incomplete check still prints what it found before returning kSomeNotSent.
  if (!outcome.complete) {
    err << QStringLiteral("bulkmail-send: ") << Utf8(outcome.error) << Qt::endl;
    return kSomeNotSent;
  }
  return kAllSent;
}

}  // namespace cli
