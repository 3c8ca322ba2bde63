/*
 * Starts both programs the same way and chooses the work for bulkmail-send. RunCommandLine creates
 * the Qt application, loads the system settings from the environment, parses the arguments after
 * the program name, and passes the options to a job. The job in RunProgram does one of two things.
 * With --check-mailbox it replaces this process with the mailbox program and passes on the
 * original argv. Otherwise it runs a SendJob.
 */
#include "cli/Program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/SendJob.h"
#include "platform/ChildProcess.h"
#include "platform/System.h"

namespace cli {

namespace {

// Becomes the mailbox program beside this one, with the same arguments.
int BecomeMailboxProgram(int argc, char** argv, QTextStream& err) {
  // The mailbox program is looked up in this executable's own directory, not on PATH.
  const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kMailboxProgramName));
  std::vector<std::string> arguments(argv, argv + argc);
  // Only the program name changes, so the mailbox program parses the same options, including
  // --check-mailbox.
  arguments[0] = kMailboxProgramName;
  // Buffered text is written out before the process is replaced. The code after the call treats
  // any return as a failure and prints `why`.
  err.flush();
  const std::string why = platform::ReplaceProcess(QFile::encodeName(path).toStdString(), arguments);
  err << QStringLiteral("bulkmail-send: 无法启动邮箱检查程序 %1：%2 (cannot start the mailbox check)\n")
             .arg(path, QString::fromLocal8Bit(why.c_str()))
      << Qt::flush;
  return kCouldNotStart;
}

}  // namespace

int RunCommandLine(int argc, char** argv, const CommandLineJob& job) {
  // The application has to exist before arguments() and applicationDirPath() are used below and in
  // the jobs.
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("bulkmail-send"));
  QCoreApplication::setApplicationVersion(QStringLiteral(BULKMAIL_VERSION));
  platform::System::InitFromEnvironment();
  QTextStream out(stdout);
  QTextStream err(stderr);
  // mid(1) drops the program name, so the parser sees only the options.
  const ParsedCommandLine parsed = ParseCommandLine(application.arguments().mid(1));
  if (!parsed.error.isEmpty()) {
    err << QStringLiteral("bulkmail-send: ") << parsed.error << QStringLiteral("\n用 --help 查看用法 (see --help)\n")
        << Qt::flush;
    return kCouldNotStart;
  }
  return job(parsed.options, out, err);
}

int RunProgram(int argc, char** argv) {
  return RunCommandLine(argc, argv, [argc, argv](const SendOptions& options, QTextStream& out, QTextStream& err) {
    if (options.checkMailbox) return BecomeMailboxProgram(argc, argv, err);
    SendJob job(options, out, err);
    return job.Exec();
  });
}

}  // namespace cli
