#include "recipients/RowStore.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace recipients {

namespace {

uint32_t Size32(size_t size) {
  if (size > std::numeric_limits<uint32_t>::max()) throw std::length_error("地址列表中的文字过长");
  return static_cast<uint32_t>(size);
}

}  // namespace

void RowStore::Reserve(size_t rows, size_t textBytes) {
  entries_.reserve(rows);
  marks_.reserve(rows);
  (void)textBytes;  // blocks are taken as they fill: untouched room costs nothing
}

char* RowStore::Place(size_t size, uint32_t& block, uint32_t& offset) {
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < size) {
    const size_t capacity = size > kBlockSize ? size : kBlockSize;
    blocks_.push_back({std::unique_ptr<char[]>(new char[capacity]), 0, capacity});
  }
  Block& last = blocks_.back();
  block = Size32(blocks_.size() - 1);
  offset = Size32(last.used);
  last.used += size;
  return last.bytes.get() + offset;
}

void RowStore::Append(std::string_view name, std::string_view address, bool checked, int statusImage) {
  Entry entry{0, 0, Size32(name.size()), Size32(address.size())};
  char* out = Place(name.size() + address.size(), entry.block, entry.offset);
  if (!name.empty()) std::memcpy(out, name.data(), name.size());
  if (!address.empty()) std::memcpy(out + name.size(), address.data(), address.size());
  entries_.push_back(entry);
  marks_.push_back(static_cast<uint8_t>((checked ? kCheckedBit : 0) | (statusImage << 1)));
}

std::string_view RowStore::Name(size_t row) const {
  const Entry& entry = entries_.at(row);
  return {At(entry), entry.nameSize};
}

std::string_view RowStore::Address(size_t row) const {
  const Entry& entry = entries_.at(row);
  return {At(entry) + entry.nameSize, entry.addressSize};
}

void RowStore::SetName(size_t row, std::string_view name) {
  const std::string address(Address(row));
  Entry& entry = entries_.at(row);
  entry.nameSize = Size32(name.size());
  entry.addressSize = Size32(address.size());
  char* out = Place(name.size() + address.size(), entry.block, entry.offset);
  std::memcpy(out, name.data(), name.size());
  std::memcpy(out + name.size(), address.data(), address.size());
}

void RowStore::SetAddress(size_t row, std::string_view address) {
  const std::string name(Name(row));
  Entry& entry = entries_.at(row);
  entry.nameSize = Size32(name.size());
  entry.addressSize = Size32(address.size());
  char* out = Place(name.size() + address.size(), entry.block, entry.offset);
  std::memcpy(out, name.data(), name.size());
  std::memcpy(out + name.size(), address.data(), address.size());
}

void RowStore::SetChecked(size_t row, bool checked) {
  uint8_t& mark = marks_.at(row);
  mark = static_cast<uint8_t>(checked ? (mark | kCheckedBit) : (mark & ~kCheckedBit));
}

void RowStore::SetStatusImage(size_t row, int image) {
  uint8_t& mark = marks_.at(row);
  mark = static_cast<uint8_t>((mark & kCheckedBit) | (image << 1));
}

void RowStore::SetAllChecked(bool checked) {
  for (uint8_t& mark : marks_) mark = static_cast<uint8_t>(checked ? (mark | kCheckedBit) : (mark & ~kCheckedBit));
}

void RowStore::InvertAllChecks() {
  for (uint8_t& mark : marks_) mark ^= kCheckedBit;
}

void RowStore::RemoveWhere(const std::vector<bool>& remove) {
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i < remove.size() && remove[i]) continue;
    entries_[kept] = entries_[i];
    marks_[kept] = marks_[i];
    ++kept;
  }
  entries_.resize(kept);
  marks_.resize(kept);
}

void RowStore::Clear() {
  std::vector<Entry>().swap(entries_);
  std::vector<uint8_t>().swap(marks_);
  std::vector<Block>().swap(blocks_);
}

}  // namespace recipients
