// Any bytes as what the process that reads an .xls sent back: the library
// itself runs in that process (a crash there is a damaged file), so what
// this process must survive is the frames, whatever a dying child left.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzInput.h"
#include "recipients/XlsFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const recipients::xls::Reading reading =
        recipients::xls::ReadFrames(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const recipients::TableRow& row : reading.rows) {
      for (std::size_t i = 0; i < row.cells.size(); ++i) {
        fuzz::Require(row.cells[i].column < recipients::xls::kMaxColumns);
        fuzz::Require(i == 0 || row.cells[i - 1].column < row.cells[i].column);
      }
    }
  } catch (const recipients::xls::FrameError&) {
  }
  return 0;
}
