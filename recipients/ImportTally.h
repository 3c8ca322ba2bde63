#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LargeMemory.h"
#include "recipients/RowStore.h"

namespace recipients {

// A line or record that was not imported, for the user to see and fix.
// Its text lives in the summary's one buffer: a file of a million bad lines
// must not cost a million strings.
struct RefusedLine {
  size_t line = 0;  // 1 first; for a database, the record's number
  size_t offset = 0;
  size_t size = 0;
  const char* reason = "";  // UTF-8, Chinese
};

// What an import did, for the summary the user sees afterwards.
struct ImportSummary {
  size_t added = 0;
  size_t invalid = 0;
  size_t duplicates = 0;
  // Rows kept whose name held characters the code page cannot hold; they
  // show as "?".
  size_t replacedNames = 0;
  // Lines that held several addresses, each of which became a row.
  size_t splitLines = 0;
  // Lines of the file with bytes its encoding does not know, read as
  // U+FFFD.
  size_t repairedLines = 0;
  std::vector<RefusedLine> refused;
  std::string refusedText;  // UTF-8, every refused line's text one after another

  // A refused line's text as it stood.
  std::string_view TextOf(const RefusedLine& line) const {
    return std::string_view(refusedText).substr(line.offset, line.size);
  }
};

// "导入 N 个地址，跳过 M 个无效地址、K 个重复地址" (with the count of lines
// split into several addresses after N when there are any), and a sentence
// each when names had characters replaced or lines had unknown bytes.
std::string SummaryText(const ImportSummary& summary);

// Collects the rows of one import: an address that cannot be sent to is
// refused, one seen before (without regard to case) is skipped, the others
// become new rows (unchecked, picture 0).
//
// The table of addresses seen is read at random, a cache and TLB miss per
// row; so rows are settled in batches whose slots are read together, and
// their misses overlap. Rows are kept in the order offered and the first of
// equal addresses wins, as if each were settled at once.
class ImportTally {
 public:
  // `expectedRows` sizes the rows and the table of addresses seen once.
  explicit ImportTally(size_t expectedRows = 0);

  // Name and address as code page bytes. Returns the reason an address is
  // invalid (the caller records the refused line's text), or nullptr when
  // the row is taken: as a new row, or skipped as a duplicate. A new row
  // whose name had characters replaced (`nameReplaced`) is counted so.
  // `values` are the row's other columns (UTF-8), stored with it.
  const char* Offer(std::string_view name, std::string_view address, bool nameReplaced = false,
                    const std::vector<std::string>* values = nullptr);
  // `reason` is a text that lives for ever (a literal).
  void Refuse(size_t line, std::string_view textUtf8, const char* reason);

  ImportSummary TakeSummary();
  RowStore TakeRows();

 private:
  struct Slot {
    uint32_t row;  // row + 1; 0 is an empty slot
    uint32_t hash;
  };
  struct Pending {
    uint32_t row;
    uint32_t hash;
    bool nameReplaced;
  };
  // Rows whose look-up waits: enough for their misses to cover one another.
  static constexpr size_t kBatch = 16;

  void SettleAll();
  // Adds the row to the table; false when an equal address is there.
  bool Insert(uint32_t row, uint32_t hash);
  bool SameAddress(uint32_t row, uint32_t other) const;
  void Grow();
  void MakeSlots(size_t count);
  size_t Home(uint32_t hash) const { return static_cast<size_t>((static_cast<uint64_t>(hash) * slotCount_) >> 32); }
  size_t Next(size_t at) const { return at + 1 == slotCount_ ? 0 : at + 1; }

  RowStore rows_;
  std::string key_;  // reused: no allocation per row
  // A table read at random: in large memory, `slotCount_` slots.
  std::unique_ptr<char[], platform::FreeMemory> slotMemory_;
  Slot* slots_ = nullptr;
  size_t slotCount_ = 0;
  size_t used_ = 0;
  Pending pending_[kBatch] = {};
  size_t pendingCount_ = 0;
  uint32_t touchedSum_ = 0;  // keeps the reads ahead from being left out
  std::vector<uint32_t> duplicateRows_;  // stored, then dropped by TakeRows
  ImportSummary summary_;
};

}  // namespace recipients
