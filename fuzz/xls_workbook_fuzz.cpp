// Any file opened as an .xls (Excel 97-2003: at most 65,536 columns).
#include "WorkbookFuzz.h"
#include "recipients/XlsWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::ReadAnyWorkbook<recipients::XlsWorkbook>(data, size, ".xls", 65536);
}
