#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace recipients {

// The rows of the recipient list, packed: a million rows must fit in well
// under 100 bytes each. Texts live one after another in large blocks; a row
// is 16 bytes of places and sizes plus one byte of marks. A text changed by
// an edit is written anew at the end; the old bytes go when the rows are
// replaced.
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
  static constexpr size_t kBlockSize = size_t(1) << 20;

  struct Entry {
    uint32_t block;
    uint32_t offset;
    uint32_t nameSize;
    uint32_t addressSize;
  };
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t used;
    size_t capacity;
  };

  // Room for `size` bytes; returns where they go.
  char* Place(size_t size, uint32_t& block, uint32_t& offset);
  const char* At(const Entry& entry) const { return blocks_[entry.block].bytes.get() + entry.offset; }

  std::vector<Entry> entries_;
  std::vector<uint8_t> marks_;  // bit 0 checked, bits 1.. the status picture
  std::vector<Block> blocks_;
};

}  // namespace recipients
