/*
 * Tallies an import as it goes. Each offered address is checked and its row stored at once, while
 * its hash waits in a batch. Every kBatch rows the batch is settled against an open-addressing
 * table of slots, where a row whose address key matches an earlier one counts as a duplicate and
 * is noted for removal. Refused lines keep their text in one shared string with offsets. Every
 * Offer must come before TakeRows, which frees the slots.
 */
#include "recipients/ImportTally.h"

#include <cstring>

#include "platform/AsciiText.h"
#include "recipients/AddressCheck.h"
#include "recipients/AddressFiles.h"

namespace recipients {

namespace {

// Eight bytes at a time, then mixed so that the high bits that pick the
// slot depend on every byte: addresses differ mostly in a few digits.
uint32_t Hash(std::string_view key) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  // Seeding with the length keeps apart keys that differ only by trailing zero bytes, since the
  // tail word is zero-padded.
  uint64_t hash = key.size() * kMultiplier;
  const char* at = key.data();
  size_t left = key.size();
  for (; left >= 8; left -= 8, at += 8) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  uint64_t tail = 0;
  // The last zero to seven bytes are copied into a zeroed word.
  std::memcpy(&tail, at, left);
  hash = (hash ^ tail) * kMultiplier;
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  // The upper 32 bits are returned, because the slot is picked from the high bits.
  return static_cast<uint32_t>(hash >> 32);
}

// A quarter free at least; a large table fills its last huge page, which
// is taken whole anyway.
size_t SlotsFor(size_t rows, size_t slotSize) {
  // Room for the rows plus a third, plus 16, keeps at least a quarter of the slots free: 300 rows
  // give 416 slots. Once that passes kLargePage bytes, the size is rounded up to whole large
  // pages.
  const size_t bytes = (rows + rows / 3 + 16) * slotSize;
  if (bytes < platform::kLargePage) return bytes / slotSize;
  return (bytes + platform::kLargePage - 1) / platform::kLargePage * platform::kLargePage / slotSize;
}

}  // namespace

std::string SummaryText(const ImportSummary& summary) {
  std::string text = "导入 " + std::to_string(summary.added) + " 个地址";
  if (summary.splitLines > 0) text += "（其中 " + std::to_string(summary.splitLines) + " 行含多个地址，已拆分）";
  text += "，跳过 " + std::to_string(summary.invalid) + " 个无效地址、" + std::to_string(summary.duplicates) +
          " 个重复地址";
  if (summary.replacedNames > 0) {
    text += "。\n其中 " + std::to_string(summary.replacedNames) +
            " 个姓名含有本机代码页无法表示的字符，已显示为“?”";
  }
  if (summary.repairedLines > 0) {
    text += "。\n" + std::to_string(summary.repairedLines) + " 行含有无法识别的字符，已替换";
  }
  return text;
}

ImportTally::ImportTally(size_t expectedRows) {
  MakeSlots(SlotsFor(expectedRows, sizeof(Slot)));
  rows_.Reserve(expectedRows, 0);
}

void ImportTally::MakeSlots(size_t count) {
  slotMemory_ = platform::AllocateLarge(count * sizeof(Slot));
  slots_ = reinterpret_cast<Slot*>(slotMemory_.get());
  // Slots start zeroed because a row value of 0 marks an empty slot.
  std::memset(slots_, 0, count * sizeof(Slot));
  slotCount_ = count;
}

const char* ImportTally::Offer(std::string_view name, std::string_view address, bool nameReplaced,
                               const std::vector<std::string>* values) {
  // A non-null result is the reason to refuse, and then nothing is stored. Otherwise key_ holds
  // the key that is hashed below.
  if (const char* why = AddressProblemReason(address, &key_); why != nullptr) return why;
  // The row is stored before it is known to be unique; a duplicate is removed only in TakeRows.
  rows_.Append(name, platform::ascii::Trim(address));
  if (values != nullptr && !values->empty()) rows_.SetValues(rows_.Size() - 1, *values);
  pending_[pendingCount_++] = {static_cast<uint32_t>(rows_.Size() - 1), Hash(key_), nameReplaced};
  if (pendingCount_ == kBatch) SettleAll();
  return nullptr;
}

void ImportTally::SettleAll() {
  // The first slot of every waiting row is read before any is settled: the
  // reads do not depend on one another, so their misses overlap.
  uint32_t touched = 0;
  // Summing the hashes gives the reads a use, and touchedSum_ keeps that sum.
  for (size_t i = 0; i < pendingCount_; ++i) touched += slots_[Home(pending_[i].hash)].hash;
  touchedSum_ += touched;
  for (size_t i = 0; i < pendingCount_; ++i) {
    const Pending& pending = pending_[i];
    if (Insert(pending.row, pending.hash)) {
      ++summary_.added;
      if (pending.nameReplaced) ++summary_.replacedNames;
    } else {
      ++summary_.duplicates;
      duplicateRows_.push_back(pending.row);
    }
  }
  pendingCount_ = 0;
}

bool ImportTally::Insert(uint32_t row, uint32_t hash) {
  // The table grows before its fill would pass three quarters: with 100 slots, the 76th entry
  // triggers it.
  if ((used_ + 1) * 4 > slotCount_ * 3) Grow();
  size_t at = Home(hash);
  while (slots_[at].row != 0) {
    // Slots store row + 1 so that 0 can mean empty, and equal hashes are confirmed by comparing
    // address keys.
    if (slots_[at].hash == hash && SameAddress(slots_[at].row - 1, row)) return false;
    at = Next(at);
  }
  slots_[at] = {row + 1, hash};
  ++used_;
  return true;
}

// Only asked when the hashes are equal: almost always a true duplicate.
bool ImportTally::SameAddress(uint32_t row, uint32_t other) const {
  // Both keys are recomputed from the stored addresses rather than kept.
  return AddressKey(rows_.Address(row)) == AddressKey(rows_.Address(other));
}

void ImportTally::Grow() {
  const std::unique_ptr<char[], platform::FreeMemory> oldMemory = std::move(slotMemory_);
  const Slot* old = slots_;
  const size_t oldCount = slotCount_;
  // The new table is sized as if for twice the old slot count, about 2.7 times as many slots.
  // Entries move without any comparison, since the old table held no duplicates, and used_ stays
  // the same.
  MakeSlots(SlotsFor(oldCount * 2, sizeof(Slot)));
  for (size_t i = 0; i < oldCount; ++i) {
    if (old[i].row == 0) continue;
    size_t at = Home(old[i].hash);
    while (slots_[at].row != 0) at = Next(at);
    slots_[at] = old[i];
  }
}

void ImportTally::Refuse(size_t line, std::string_view textUtf8, const char* reason) {
  ++summary_.invalid;
  // Each entry records an offset and a length into refusedText instead of holding its own string.
  platform::ReserveLarge(summary_.refused, 1);
  platform::ReserveLarge(summary_.refusedText, textUtf8.size());
  summary_.refused.push_back({line, summary_.refusedText.size(), textUtf8.size(), reason});
  summary_.refusedText += textUtf8;
}

ImportSummary ImportTally::TakeSummary() {
  SettleAll();
  return std::move(summary_);
}

RowStore ImportTally::TakeRows() {
  SettleAll();
  // The slot memory is released before duplicates are removed; the flag vector marks each
  // duplicate row by its index.
  slotMemory_.reset();
  slots_ = nullptr;
  slotCount_ = 0;
  used_ = 0;
  if (!duplicateRows_.empty()) {
    std::vector<bool> remove(rows_.Size(), false);
    for (uint32_t row : duplicateRows_) remove[row] = true;
    std::vector<uint32_t>().swap(duplicateRows_);
    rows_.RemoveWhere(remove);
  }
  return std::move(rows_);
}

}  // namespace recipients
