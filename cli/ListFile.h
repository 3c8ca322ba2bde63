#pragma once
#include <QString>
#include <vector>

#include "campaign/CampaignRun.h"
#include "recipients/ImportTally.h"

namespace cli {

struct LoadedList {
  std::vector<campaign::RunRow> rows;  // every row imported, in file order
  // The names of the rows' values: a table's other columns (UTF-8).
  std::vector<std::string> fieldNames;
  recipients::ImportSummary summary;
};

// The recipients of a file by the window's import rules: address lines,
// the program's list file, CSV/TSV or an .xlsx or .xls workbook (the sheet
// named, else the first; a sheet may also be given by its number from 1), in
// any encoding the window recognises; invalid addresses refused and
// duplicates skipped. Where the window would ask which column holds the
// addresses, the guessed column is used; with none, StartError.
LoadedList LoadRecipientFile(const QString& path, const QString& sheet = QString());

}  // namespace cli
