/*
 * Stores each row's name and address back to back in large byte blocks, with a small Entry per row
 * holding a 32-bit location (block number above kOffsetBits, offset below) and 16-bit sizes, or a
 * kLongSizes marker meaning a Sizes header precedes the texts. The check mark and status picture
 * share one byte per row in marks_. Extra column values are packed as length-prefixed strings in
 * the same blocks and found through values_, which exists only once some row has values. Edits
 * write new bytes instead of reusing old ones; Clear frees the blocks.
 */
#include "recipients/RowStore.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace recipients {

namespace {

uint32_t Size32(size_t size) {
  // Each stored size and location must fit 32 bits; anything larger throws length_error.
  if (size > std::numeric_limits<uint32_t>::max()) throw std::length_error("地址列表中的文字过长");
  return static_cast<uint32_t>(size);
}

void AppendSize(std::string& out, size_t size) {
  // Seven bits per byte, low bits first, the high bit set on all but the last: 300 becomes 0xAC
  // 0x02.
  while (size >= 0x80) {
    out += static_cast<char>(0x80 | (size & 0x7F));
    size >>= 7;
  }
  out += static_cast<char>(size);
}

// Reads a size written by AppendSize; false at the end of the bytes.
bool ReadSize(std::string_view& bytes, size_t& size) {
  size = 0;
  for (unsigned shift = 0; !bytes.empty() && shift < 64; shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes.front());
    bytes.remove_prefix(1);
    size |= static_cast<size_t>(byte & 0x7F) << shift;
    // A size larger than the bytes left counts as the end, so damaged bytes never yield a value
    // past the buffer.
    if ((byte & 0x80) == 0) return size <= bytes.size();
  }
  return false;
}

}  // namespace

void RowStore::Reserve(size_t rows, size_t textBytes) {
  entries_.reserve(rows);
  marks_.reserve(rows);
  // A million rows fill these in order: huge pages spare a page fault per 4 KB.
  platform::AdviseLarge(entries_.data(), entries_.capacity() * sizeof(Entry));
  platform::AdviseLarge(marks_.data(), marks_.capacity());
  (void)textBytes;  // blocks are taken as they fill: untouched room costs nothing
}

char* RowStore::Place(size_t size, uint32_t& where) {
  // A new block when none exists or the last cannot hold the whole write; the last block's unused
  // tail is abandoned.
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < size) {
    // The block number must fit the 32 - kOffsetBits high bits of a location.
    if (blocks_.size() >= (size_t(1) << (32 - kOffsetBits))) throw std::length_error("地址列表中的文字过多");
    // An oversized write gets a block of exactly its size, so no text is split across blocks.
    const size_t capacity = size > kBlockSize ? size : kBlockSize;
    blocks_.push_back({platform::AllocateLarge(capacity), 0, capacity});
  }
  Block& last = blocks_.back();
  // A block larger than the usual size holds one row alone, at offset 0.
  where = Size32(((blocks_.size() - 1) << kOffsetBits) | last.used);
  char* out = last.bytes.get() + last.used;
  last.used += size;
  return out;
}

RowStore::Entry RowStore::Store(std::string_view name, std::string_view address) {
  // A text of kLongSizes bytes or more moves both sizes into a Sizes header, and the Entry keeps
  // kLongSizes in both fields as the marker.
  const bool longSizes = name.size() >= kLongSizes || address.size() >= kLongSizes;
  const size_t prefix = longSizes ? sizeof(Sizes) : 0;
  Entry entry{0, kLongSizes, kLongSizes};
  char* out = Place(prefix + name.size() + address.size(), entry.where);
  if (longSizes) {
    const Sizes sizes{Size32(name.size()), Size32(address.size())};
    std::memcpy(out, &sizes, sizeof sizes);
  } else {
    entry.nameSize = static_cast<uint16_t>(name.size());
    entry.addressSize = static_cast<uint16_t>(address.size());
  }
  // Empty texts skip memcpy, since their data() may be null.
  if (!name.empty()) std::memcpy(out + prefix, name.data(), name.size());
  if (!address.empty()) std::memcpy(out + prefix + name.size(), address.data(), address.size());
  return entry;
}

const char* RowStore::At(const Entry& entry) const {
  const char* start = blocks_[entry.where >> kOffsetBits].bytes.get() + (entry.where & (kBlockSize - 1));
  // Marked entries start their texts past the Sizes header.
  return entry.nameSize == kLongSizes ? start + sizeof(Sizes) : start;
}

RowStore::Sizes RowStore::SizesOf(const Entry& entry) const {
  if (entry.nameSize != kLongSizes) return {entry.nameSize, entry.addressSize};
  Sizes sizes;
  // The header is read with memcpy because it may sit at any byte offset.
  std::memcpy(&sizes, At(entry) - sizeof(Sizes), sizeof sizes);
  return sizes;
}

void RowStore::Append(std::string_view name, std::string_view address, bool checked, int statusImage) {
  entries_.push_back(Store(name, address));
  // The picture number sits from bit 1 up, beside kCheckedBit.
  marks_.push_back(static_cast<uint8_t>((checked ? kCheckedBit : 0) | (statusImage << 1)));
  // Once any row has values, values_ runs parallel to entries_, so each new row gets an empty
  // slot.
  if (!values_.empty()) values_.push_back({0, 0});
}

std::string_view RowStore::PackedValues(size_t row) const {
  if (row >= entries_.size()) throw std::out_of_range("recipient row out of range");
  // A row without values, or a store where no row has any, gives an empty view.
  if (values_.empty() || values_[row].size == 0) return {};
  const ValuesEntry& entry = values_[row];
  return {blocks_[entry.where >> kOffsetBits].bytes.get() + (entry.where & (kBlockSize - 1)), entry.size};
}

std::vector<std::string> RowStore::Values(size_t row) const {
  std::vector<std::string> values;
  std::string_view packed = PackedValues(row);
  size_t size = 0;
  // Reads until ReadSize reports the end; trailing empty values were never stored, so the vector
  // may be shorter than the field names.
  while (ReadSize(packed, size)) {
    values.emplace_back(packed.substr(0, size));
    packed.remove_prefix(size);
  }
  return values;
}

std::string_view RowStore::Value(size_t row, size_t field) const {
  std::string_view packed = PackedValues(row);
  size_t size = 0;
  // Walks the sizes up to the wanted field; a field past the last stored one gives an empty view.
  for (size_t i = 0; ReadSize(packed, size); ++i) {
    if (i == field) return packed.substr(0, size);
    packed.remove_prefix(size);
  }
  return {};
}

void RowStore::SetValues(size_t row, const std::vector<std::string>& values) {
  if (row >= entries_.size()) throw std::out_of_range("recipient row out of range");
  // Empty values at the end are the same as none, and cost nothing.
  size_t count = values.size();
  while (count > 0 && values[count - 1].empty()) --count;
  // All-empty values leave a store without values_ untouched; once values_ exists, the row's slot
  // is overwritten even with nothing.
  if (count == 0 && values_.empty()) return;
  std::string packed;
  for (size_t i = 0; i < count; ++i) {
    AppendSize(packed, values[i].size());
    packed += values[i];
  }
  if (values_.empty()) {
    // Created on first use for all rows so far, with room up to entries_' capacity.
    platform::ReserveLarge(values_, entries_.capacity());
    values_.resize(entries_.size(), {0, 0});
  }
  ValuesEntry entry{0, Size32(packed.size())};
  // Only a nonempty pack takes bytes; an empty one keeps size 0, which PackedValues reads as none.
  if (!packed.empty()) std::memcpy(Place(packed.size(), entry.where), packed.data(), packed.size());
  values_[row] = entry;
}

std::string_view RowStore::Name(size_t row) const {
  const Entry& entry = entries_.at(row);
  return {At(entry), SizesOf(entry).name};
}

std::string_view RowStore::Address(size_t row) const {
  const Entry& entry = entries_.at(row);
  const Sizes sizes = SizesOf(entry);
  return {At(entry) + sizes.name, sizes.address};
}

void RowStore::SetName(size_t row, std::string_view name) {
  // The address is copied out before Store writes both texts anew; the old bytes stay unused in
  // their block.
  const std::string address(Address(row));
  entries_.at(row) = Store(name, address);
}

void RowStore::SetAddress(size_t row, std::string_view address) {
  const std::string name(Name(row));
  entries_.at(row) = Store(name, address);
}

void RowStore::SetChecked(size_t row, bool checked) {
  uint8_t& mark = marks_.at(row);
  // Only kCheckedBit changes; the picture bits are kept.
  mark = static_cast<uint8_t>(checked ? (mark | kCheckedBit) : (mark & ~kCheckedBit));
}

void RowStore::SetStatusImage(size_t row, int image) {
  uint8_t& mark = marks_.at(row);
  // The check bit is kept and every other bit replaced by the new picture.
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
  // Entries, marks and values compact together, in order; a mask shorter than the store keeps the
  // rows past its end, and removed rows' text bytes stay in their blocks.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i < remove.size() && remove[i]) continue;
    entries_[kept] = entries_[i];
    marks_[kept] = marks_[i];
    if (!values_.empty()) values_[kept] = values_[i];
    ++kept;
  }
  entries_.resize(kept);
  marks_.resize(kept);
  if (!values_.empty()) values_.resize(kept);
}

void RowStore::Clear() {
  std::vector<Entry>().swap(entries_);
  std::vector<uint8_t>().swap(marks_);
  // Freeing the blocks frees every text, so the entries pointing into them go too.
  std::vector<Block>().swap(blocks_);
  std::vector<ValuesEntry>().swap(values_);
  fieldNames_.clear();
}

}  // namespace recipients
