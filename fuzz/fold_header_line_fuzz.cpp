// Any line folded: the folded lines never hold a line break, are never
// empty, and every line after the first is a continuation line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "mail/HeaderList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const unsigned char settings = input.TakeByte();
  platform::ScopedSystem system(fuzz::PickLanguage(settings));
  const std::vector<std::string> lines = mail::THeaderList().FoldHeaderLine(input.Rest());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line.find_first_of("\r\n") != std::string::npos) std::abort();
    if (i > 0 && line[0] != ' ' && line[0] != '\t') std::abort();
  }
  // The routine under the fold, with other widths and break texts.
  const int width = static_cast<int>(input.TakeByte()) - 8;
  const std::string_view breakText = input.TakeField();
  const std::string_view breakBytes = input.TakeField();
  (void)mail::WrapHeaderLine(input.Rest(), breakText, breakBytes, width);
  return 0;
}
