/*
 * Starts the mailbox program, whose result becomes the process exit status.
 */
#include "cli/Program.h"

int main(int argc, char** argv) { return cli::RunMailboxProgram(argc, argv); }
