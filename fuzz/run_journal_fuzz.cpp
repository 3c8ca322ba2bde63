// Any file as the campaign journal left by an earlier run: the unfinished
// rows and the message are read from it, or the journal fails with an
// exception the resume offer reports; it never crashes the program.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "FuzzInput.h"
#include "campaign/RunJournal.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Qt SQL finds its drivers through the application.
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScratchFile file(std::string_view(reinterpret_cast<const char*>(data), size), ".db");
  try {
    campaign::RunJournal journal(QString::fromStdString(file.Path()));
    journal.Unfinished();
    journal.Message();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
