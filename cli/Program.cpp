#include "cli/Program.h"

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
  const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kMailboxProgramName));
  std::vector<std::string> arguments(argv, argv + argc);
  arguments[0] = kMailboxProgramName;
  err.flush();
  const std::string why = platform::ReplaceProcess(QFile::encodeName(path).toStdString(), arguments);
  err << QStringLiteral("bulkmail-send: 无法启动邮箱检查程序 %1：%2 (cannot start the mailbox check)\n")
             .arg(path, QString::fromLocal8Bit(why.c_str()))
      << Qt::flush;
  return kCouldNotStart;
}

}  // namespace

bool StartProgram(QCoreApplication& application, QTextStream& err, ParsedCommandLine& parsed) {
  QCoreApplication::setApplicationName(QStringLiteral("bulkmail-send"));
  QCoreApplication::setApplicationVersion(QStringLiteral(BULKMAIL_VERSION));
  platform::System::InitFromEnvironment();
  parsed = ParseCommandLine(application.arguments().mid(1));
  if (parsed.error.isEmpty()) return true;
  err << QStringLiteral("bulkmail-send: ") << parsed.error << QStringLiteral("\n用 --help 查看用法 (see --help)\n")
      << Qt::flush;
  return false;
}

int RunProgram(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTextStream out(stdout);
  QTextStream err(stderr);
  ParsedCommandLine parsed;
  if (!StartProgram(application, err, parsed)) return kCouldNotStart;
  if (parsed.options.checkMailbox) return BecomeMailboxProgram(argc, argv, err);
  SendJob job(parsed.options, out, err);
  return job.Exec();
}

}  // namespace cli
