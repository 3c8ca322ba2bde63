#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "recipients/FileImport.h"

namespace recipients {

// An Excel 97-2003 workbook (.xls), read with libfreexl. Cells come as
// UTF-8 text like those of an .xlsx: strings as written, numbers as the
// shortest text that gives the number back (13800138000, 2.5), dates as
// 2024-05-01.
class XlsWorkbook {
 public:
  // Throws FileError (Chinese) for a file that is not a workbook.
  static XlsWorkbook Open(const std::string& path);

  const std::vector<std::string>& SheetNames() const { return sheetNames_; }
  // The rows of a sheet (0 first) that hold anything, each numbered as in
  // the sheet; the empty cells at a row's end are left out.
  std::vector<TableRow> ReadSheet(size_t sheet) const;

  // Whether the bytes start like an Excel 97-2003 file (an OLE compound
  // file).
  static bool LooksLikeXls(std::string_view bytes);

 private:
  struct Closer {
    void operator()(const void* handle) const;
  };

  std::string path_;
  std::vector<std::string> sheetNames_;
  std::unique_ptr<const void, Closer> handle_;
};

}  // namespace recipients
