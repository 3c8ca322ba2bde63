#pragma once
#include <memory>
#include <string>
#include <vector>

#include "recipients/FileImport.h"

namespace recipients {

// An Excel workbook (.xlsx): a zip of XML parts, read with libzip and Qt's
// XML stream reader. Cells come as UTF-8 text: shared and inline strings as
// written, numbers as their stored text, booleans as TRUE/FALSE.
class XlsxWorkbook {
 public:
  // Throws FileError (Chinese) for a file that is not a workbook.
  static XlsxWorkbook Open(const std::string& path);

  const std::vector<std::string>& SheetNames() const { return sheetNames_; }
  // The rows of a sheet (0 first), each numbered as in the sheet; missing
  // cells are empty fields.
  std::vector<TableRow> ReadSheet(size_t sheet) const;

  // Whether the bytes start like a zip file.
  static bool LooksLikeZip(std::string_view bytes);

 private:
  static XlsxWorkbook OpenParts(const std::string& path);
  std::vector<TableRow> ReadSheetRows(size_t sheet) const;

  std::string path_;
  std::vector<std::string> sheetNames_;
  std::vector<std::string> sheetParts_;
  std::vector<std::string> sharedStrings_;
};

}  // namespace recipients
