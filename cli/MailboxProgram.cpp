/*
 * Runs the mailbox check through the shared command-line start.
 */
#include "cli/MailboxJob.h"
#include "cli/Program.h"

namespace cli {

int RunMailboxProgram(int argc, char** argv) { return RunCommandLine(argc, argv, RunMailboxCheck); }

}  // namespace cli
