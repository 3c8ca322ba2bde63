#pragma once

namespace cli {

// bulkmail-send from start to exit status; main only calls this.
int RunProgram(int argc, char** argv);

}  // namespace cli
