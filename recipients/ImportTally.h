#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recipients/RowStore.h"

namespace recipients {

// A line or record that was not imported, for the user to see and fix.
struct RefusedLine {
  size_t line = 0;   // 1 first; for a database, the record's number
  std::string text;  // UTF-8, as it stood
  std::string reason;  // UTF-8, Chinese
};

// What an import did, for the summary the user sees afterwards.
struct ImportSummary {
  size_t added = 0;
  size_t invalid = 0;
  size_t duplicates = 0;
  // Rows kept whose name held characters the code page cannot hold; they
  // show as "?".
  size_t replacedNames = 0;
  std::vector<RefusedLine> refused;
};

// "导入 N 个地址，跳过 M 个无效地址、K 个重复地址", and a second sentence
// when names had characters replaced.
std::string SummaryText(const ImportSummary& summary);

// Collects the rows of one import: an address that cannot be sent to is
// refused, one seen before (without regard to case) is skipped, the others
// become new rows (unchecked, picture 0).
class ImportTally {
 public:
  enum class Verdict { Added, Invalid, Duplicate };

  // `expectedRows` sizes the rows and the table of addresses seen once.
  explicit ImportTally(size_t expectedRows = 0);

  // Name and address as code page bytes. `problem` receives the reason of
  // an invalid address. The caller records the refused line's text.
  Verdict Offer(std::string_view name, std::string_view address, std::string* problem = nullptr);
  void Refuse(size_t line, std::string textUtf8, std::string reason);
  void CountReplacedName() { ++summary_.replacedNames; }

  const ImportSummary& Summary() const { return summary_; }
  ImportSummary TakeSummary() { return std::move(summary_); }
  RowStore TakeRows();

 private:
  bool SeenBefore(const std::string& key, uint32_t hash);
  void Grow();

  struct Slot {
    uint32_t row;  // row + 1; 0 is an empty slot
    uint32_t hash;
  };

  RowStore rows_;
  std::vector<Slot> slots_;
  size_t used_ = 0;
  ImportSummary summary_;
};

}  // namespace recipients
