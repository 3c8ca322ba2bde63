#pragma once
#include <string>
#include <vector>

#include "campaign/RunJournal.h"

namespace cli {

// The reasons of the rows that did not go out, as the window exports them:
// a header line, then address, name, time, code, enhanced code and the
// server's text (else the error's class), CSV in the code page with CR LF.
std::string ReasonsCsv(const std::vector<const campaign::JournalRow*>& rows);

}  // namespace cli
