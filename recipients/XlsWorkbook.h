#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "recipients/FileImport.h"

namespace recipients {

// An Excel 97-2003 workbook (.xls), read with libfreexl in a child process
// (platform/ChildProcess): the library overflows its stack on some damaged
// files, and such a file must cost the window or bulkmail-send nothing but
// a sentence. The child sends the names and rows back as frames
// (XlsFrames.h); each call opens the file anew in a child of its own. Cells come as
// UTF-8 text like those of an .xlsx: strings as written, numbers as the
// shortest text that gives the number back (13800138000, 2.5), dates as
// 2024-05-01.
class XlsWorkbook {
 public:
  // Throws FileError (Chinese, naming the file) for a file that is not a
  // workbook, one the reader died or ran out of time on, and when memory
  // runs out.
  static XlsWorkbook Open(const std::string& path);

  const std::vector<std::string>& SheetNames() const { return sheetNames_; }
  // The rows of a sheet (0 first) that hold anything, each numbered as in
  // the sheet; the empty cells at a row's end are left out.
  std::vector<TableRow> ReadSheet(size_t sheet) const;

  // Whether the bytes start like an Excel 97-2003 file (an OLE compound
  // file).
  static bool LooksLikeXls(std::string_view bytes);

 private:
  std::string path_;
  std::vector<std::string> sheetNames_;
};

}  // namespace recipients
