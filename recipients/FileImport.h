#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "recipients/ColumnMapping.h"
#include "recipients/ImportTally.h"

namespace recipients {

class TRecipientList;

// One row of a table (a worksheet): its fields as UTF-8 and its number.
struct TableRow {
  std::vector<std::string> fields;
  size_t line = 0;
};

// A text file read for import, before its rows are taken: decoded to UTF-8
// (see platform/TextDecoding), and recognised either as address lines (one
// address per line, or the program's own "name<|>address" list file) or as
// a table with columns.
struct TextImportPlan {
  std::string text;  // UTF-8, without a byte order mark
  std::string encoding;
  size_t repairedLines = 0;  // lines with bytes the encoding does not know
  std::string delimiter;  // empty: address lines
  ColumnGuess guess;
  std::vector<std::vector<std::string>> preview;  // the first rows of a table

  bool IsTable() const { return !delimiter.empty(); }
};

constexpr size_t kPreviewRows = 10;

// Takes the file's bytes (their memory is reused for the text when they are
// UTF-8 already).
TextImportPlan PlanTextImport(std::string bytes);

// Replaces the list with the rows of a planned file; a table is read with
// `mapping`. Invalid addresses are refused, duplicates skipped.
ImportSummary RunTextImport(const TextImportPlan& plan, const ColumnMapping& mapping, TRecipientList& list);
ImportSummary RunTableImport(const std::vector<TableRow>& rows, const ColumnMapping& mapping, TRecipientList& list);

// Plan and run with the guessed columns, for callers that ask nobody.
ImportSummary ImportAddressText(TRecipientList& list, std::string bytes);

}  // namespace recipients
