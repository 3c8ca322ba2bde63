#pragma once
#include <QCoreApplication>
#include <QTextStream>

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

// What both programs do first: the application's names, the system's
// settings from the environment, and the command line read. Prints why the
// line is not understood and gives false then.
bool StartProgram(QCoreApplication& application, QTextStream& err, ParsedCommandLine& parsed);

}  // namespace cli
