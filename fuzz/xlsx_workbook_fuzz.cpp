// Any file opened as an .xlsx (at most 16,384 columns, XFD).
#include "WorkbookFuzz.h"
#include "recipients/XlsxWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::ReadAnyWorkbook<recipients::XlsxWorkbook>(data, size, ".xlsx", 16384);
}
