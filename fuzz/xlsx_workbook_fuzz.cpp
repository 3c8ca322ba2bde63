// Any file opened as an .xlsx: every sheet read, or the file refused with
// a FileError (Chinese, naming the file). Rows hold their cells in column
// order within the sheet's columns.
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "recipients/AddressFiles.h"
#include "recipients/XlsxWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScratchFile file(std::string_view(reinterpret_cast<const char*>(data), size), ".xlsx");
  try {
    const recipients::XlsxWorkbook book = recipients::XlsxWorkbook::Open(file.Path());
    fuzz::Require(!book.SheetNames().empty());
    for (size_t sheet = 0; sheet < book.SheetNames().size(); ++sheet) {
      try {
        for (const recipients::TableRow& row : book.ReadSheet(sheet)) {
          for (size_t i = 0; i < row.cells.size(); ++i) {
            fuzz::Require(row.cells[i].column < 16384);
            fuzz::Require(i == 0 || row.cells[i - 1].column < row.cells[i].column);
          }
        }
      } catch (const recipients::FileError& error) {
        fuzz::Require(std::string_view(error.what()).find(file.Path()) != std::string_view::npos);
      }
    }
  } catch (const recipients::FileError& error) {
    fuzz::Require(std::string_view(error.what()).find(file.Path()) != std::string_view::npos);
  }
  return 0;
}
