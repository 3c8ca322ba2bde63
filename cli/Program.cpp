#include "cli/Program.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "cli/CommandLine.h"
#include "cli/MailboxJob.h"
#include "cli/SendJob.h"
#include "platform/System.h"

namespace cli {

int RunProgram(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("bulkmail-send"));
  QCoreApplication::setApplicationVersion(QStringLiteral(BULKMAIL_VERSION));
  platform::System::InitFromEnvironment();
  QTextStream out(stdout);
  QTextStream err(stderr);
  const ParsedCommandLine parsed = ParseCommandLine(application.arguments().mid(1));
  if (!parsed.error.isEmpty()) {
    err << QStringLiteral("bulkmail-send: ") << parsed.error << QStringLiteral("\n用 --help 查看用法 (see --help)\n")
        << Qt::flush;
    return kCouldNotStart;
  }
  if (parsed.options.checkMailbox) return RunMailboxCheck(parsed.options, out, err);
  SendJob job(parsed.options, out, err);
  return job.Exec();
}

}  // namespace cli
