#pragma once
#include <QTextStream>
#include <functional>

#include "cli/CommandLine.h"

namespace cli {

// bulkmail-send from start to exit status; main only calls this.
int RunProgram(int argc, char** argv);

// The mailbox check's own program, which `bulkmail-send --check-mailbox`
// becomes: reading IMAP and MIME needs libraries that sending does not,
// and every library a program links costs its start-up time, whichever
// work it does.
int RunMailboxProgram(int argc, char** argv);
inline constexpr const char* kMailboxProgramName = "bulkmail-mailbox";

// What both programs are: an application with its names, the system's
// settings from the environment, the command line read, and then `job`
// with the options and the two output streams; gives its exit status. A
// line that is not understood is printed with why, and ends it with
// kCouldNotStart.
using CommandLineJob = std::function<int(const SendOptions&, QTextStream& out, QTextStream& err)>;
int RunCommandLine(int argc, char** argv, const CommandLineJob& job);

}  // namespace cli
