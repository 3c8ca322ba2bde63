#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LargeMemory.h"

namespace recipients {

// The rows of the recipient list, packed: a million rows must fit in well
// under 100 bytes each. Texts live one after another in large blocks; a row
// is 8 bytes of place and sizes plus one byte of marks. A text changed by an
// edit is written anew at the end; the old bytes go when the rows are
// replaced.
//
// A list from a table may keep its other columns: one list of field names
// for the whole list, and per row the values (UTF-8, as they came) packed
// into the same blocks, each behind its size. A list without other columns
// pays nothing for them.
class RowStore {
 public:
  size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  void Reserve(size_t rows, size_t textBytes);

  void Append(std::string_view name, std::string_view address, bool checked = false, int statusImage = 0);
  std::string_view Name(size_t row) const;
  std::string_view Address(size_t row) const;
  bool Checked(size_t row) const { return (marks_[row] & kCheckedBit) != 0; }
  int StatusImage(size_t row) const { return marks_[row] >> 1; }

  // The names of the other columns (UTF-8), the same for every row.
  const std::vector<std::string>& FieldNames() const { return fieldNames_; }
  void SetFieldNames(std::vector<std::string> names) { fieldNames_ = std::move(names); }
  bool HasValues() const { return !values_.empty(); }
  // The row's values, in the order of FieldNames(); a row may hold fewer
  // (those missing are empty) but never more.
  std::vector<std::string> Values(size_t row) const;
  std::string_view Value(size_t row, size_t field) const;
  void SetValues(size_t row, const std::vector<std::string>& values);

  void SetName(size_t row, std::string_view name);
  void SetAddress(size_t row, std::string_view address);
  void SetChecked(size_t row, bool checked);
  void SetStatusImage(size_t row, int image);
  void SetAllChecked(bool checked);
  void InvertAllChecks();
  // Keeps the rows whose `remove` entry is false, in order.
  void RemoveWhere(const std::vector<bool>& remove);
  void Clear();

 private:
  static constexpr uint8_t kCheckedBit = 1;
  static constexpr unsigned kOffsetBits = 21;  // blocks of one huge page
  static constexpr size_t kBlockSize = size_t(1) << kOffsetBits;
  // Sizes this large or larger stand in front of the texts, as two uint32.
  static constexpr uint16_t kLongSizes = 0xFFFF;

  struct Entry {
    uint32_t where;  // block << kOffsetBits | offset
    uint16_t nameSize;
    uint16_t addressSize;
  };
  struct Sizes {
    uint32_t name;
    uint32_t address;
  };
  struct Block {
    std::unique_ptr<char[], platform::FreeMemory> bytes;
    size_t used;
    size_t capacity;
  };

  // Stores the texts of a row and says where.
  Entry Store(std::string_view name, std::string_view address);
  // Room for `size` bytes; returns where they go.
  char* Place(size_t size, uint32_t& where);
  const char* At(const Entry& entry) const;
  // The packed values of a row: sizes as 7-bit groups, each before its text.
  std::string_view PackedValues(size_t row) const;
  Sizes SizesOf(const Entry& entry) const;

  std::vector<Entry> entries_;
  std::vector<uint8_t> marks_;  // bit 0 checked, bits 1.. the status picture
  std::vector<Block> blocks_;
  std::vector<std::string> fieldNames_;
  // Empty while no row has values; else one per row.
  struct ValuesEntry {
    uint32_t where;
    uint32_t size;
  };
  std::vector<ValuesEntry> values_;
};

}  // namespace recipients
