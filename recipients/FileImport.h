#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "recipients/ColumnMapping.h"
#include "recipients/ImportTally.h"

namespace recipients {

class TRecipientList;

// One cell of a table row: its column (0 first) and its text as UTF-8.
struct TableCell {
  size_t column = 0;
  std::string text;
};

// One row of a table (a worksheet) and its number. Only the cells the
// sheet holds are kept: a row with one cell in the last column of a sheet
// must cost one cell, not sixteen thousand.
struct TableRow {
  std::vector<TableCell> cells;  // by column, each column once
  size_t line = 0;

  // The text of a column; empty when the row has no such cell.
  std::string_view Field(int column) const;
  // The fields up to the furthest cell, missing cells empty: for a preview
  // of a few rows.
  std::vector<std::string> Fields() const;
  // Sets a column's text, keeping the cells in column order.
  void Set(size_t column, std::string text);
};

// A text file read for import, before its rows are taken: decoded to UTF-8
// (see platform/TextDecoding), and recognised either as address lines (one
// address per line, or the program's own "name<|>address" list file) or as
// a table with columns.
struct TextImportPlan {
  std::string path;  // the file, for the sentence when memory runs out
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
// UTF-8 already) and the file's path.
TextImportPlan PlanTextImport(std::string bytes, std::string_view path = {});

// Replaces the list with the rows of a planned file; a table is read with
// `mapping`. Invalid addresses are refused, duplicates skipped.
ImportSummary RunTextImport(const TextImportPlan& plan, const ColumnMapping& mapping, TRecipientList& list);
// The same for a workbook's rows, read from the file at `path`.
ImportSummary RunTableImport(const std::vector<TableRow>& rows, const ColumnMapping& mapping, TRecipientList& list,
                             std::string_view path = {});

// Each of these throws FileError naming the file (platform's
// OutOfMemoryReading) when memory runs out, never std::bad_alloc.

// Plan and run with the guessed columns, for callers that ask nobody.
ImportSummary ImportAddressText(TRecipientList& list, std::string bytes);

}  // namespace recipients
