#pragma once
// Any file opened as a workbook: every sheet read, or the file refused with
// a FileError (Chinese, naming the file). Rows hold their cells in column
// order within the sheet's columns.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzInput.h"
#include "recipients/AddressFiles.h"
#include "recipients/FileImport.h"

namespace fuzz {

template <class Workbook>
int ReadAnyWorkbook(const std::uint8_t* data, std::size_t size, const char* extension, std::size_t columns) {
  const ScratchFile file(std::string_view(reinterpret_cast<const char*>(data), size), extension);
  const auto namesTheFile = [&file](const recipients::FileError& error) {
    Require(std::string_view(error.what()).find(file.Path()) != std::string_view::npos);
  };
  try {
    const Workbook book = Workbook::Open(file.Path());
    Require(!book.SheetNames().empty());
    for (std::size_t sheet = 0; sheet < book.SheetNames().size(); ++sheet) {
      try {
        for (const recipients::TableRow& row : book.ReadSheet(sheet)) {
          for (std::size_t i = 0; i < row.cells.size(); ++i) {
            Require(row.cells[i].column < columns);
            Require(i == 0 || row.cells[i - 1].column < row.cells[i].column);
          }
        }
      } catch (const recipients::FileError& error) {
        namesTheFile(error);
      }
    }
  } catch (const recipients::FileError& error) {
    namesTheFile(error);
  }
  return 0;
}

}  // namespace fuzz
