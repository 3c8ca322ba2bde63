// Any file as Setup.ini: read as both faces read it, then turned into a
// connection and a run's settings. The only failure allowed is SetupError,
// whose text is the Chinese sentence both faces show.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzInput.h"
#include "campaign/SetupFile.h"
#include "platform/TextDecoding.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The password's key is looked for in a folder of the fuzzer's own.
  static QTemporaryDir config;
  setenv("BULKMAIL_CONFIG_DIR", config.path().toLocal8Bit().constData(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const platform::ScopedSystem system(fuzz::PickLanguage(input.TakeByte()));
  const fuzz::ScratchFile file(input.Rest(), ".ini");
  try {
    const campaign::StoredSetup stored = campaign::ReadStoredSetup(file.Path());
    fuzz::Require(campaign::AttachmentLimitOf(stored) > 0);
    const campaign::ConnectionSettings connection = campaign::ConnectionOf(stored);
    fuzz::Require(connection.port >= 1 && connection.port <= 65535);
    campaign::SendSettingsOf(connection, stored.run);
  } catch (const campaign::SetupError& error) {
    fuzz::Require(platform::IsValidUtf8(error.what()));
  }
  return 0;
}
