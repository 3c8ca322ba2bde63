#include "cli/MailboxJob.h"
#include "cli/Program.h"
#include "cli/SendJob.h"

namespace cli {

int RunMailboxProgram(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTextStream out(stdout);
  QTextStream err(stderr);
  ParsedCommandLine parsed;
  if (!StartProgram(application, err, parsed)) return kCouldNotStart;
  return RunMailboxCheck(parsed.options, out, err);
}

}  // namespace cli
