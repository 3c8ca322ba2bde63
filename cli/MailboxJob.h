#pragma once
#include <QTextStream>

#include "cli/CommandLine.h"

namespace cli {

// bulkmail-send --check-mailbox: reads the sending mailbox once (the
// account from the settings file), prints the progress on stderr, each
// finding and the summary on stdout. Ctrl-C cancels. Returns the exit
// status: 0 when every new message was read, 1 when the check stopped
// part way, 2 when it could not start.
int RunMailboxCheck(const SendOptions& options, QTextStream& out, QTextStream& err);

}  // namespace cli
