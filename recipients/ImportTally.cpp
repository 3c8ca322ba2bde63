#include "recipients/ImportTally.h"

#include <cstring>

#include "platform/AsciiText.h"
#include "recipients/AddressCheck.h"
#include "recipients/AddressFiles.h"

namespace recipients {

namespace {

// FNV-1a, then mixed so that the high bits that pick the slot depend on
// every byte: addresses differ mostly in a few digits.
uint32_t Hash(std::string_view key) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  return static_cast<uint32_t>(hash >> 32);
}

size_t SlotsFor(size_t rows) { return rows + rows / 3 + 16; }

}  // namespace

std::string SummaryText(const ImportSummary& summary) {
  std::string text = "导入 " + std::to_string(summary.added) + " 个地址，跳过 " + std::to_string(summary.invalid) +
                     " 个无效地址、" + std::to_string(summary.duplicates) + " 个重复地址";
  if (summary.replacedNames > 0) {
    text += "。\n其中 " + std::to_string(summary.replacedNames) +
            " 个姓名含有本机代码页无法表示的字符，已显示为“?”";
  }
  return text;
}

ImportTally::ImportTally(size_t expectedRows) {
  MakeSlots(SlotsFor(expectedRows));
  rows_.Reserve(expectedRows, 0);
}

void ImportTally::MakeSlots(size_t count) {
  slotMemory_ = platform::AllocateLarge(count * sizeof(Slot));
  slots_ = reinterpret_cast<Slot*>(slotMemory_.get());
  std::memset(slots_, 0, count * sizeof(Slot));
  slotCount_ = count;
}

ImportTally::Verdict ImportTally::Offer(std::string_view name, std::string_view address, const char** problem) {
  std::string& key = key_;
  if (const char* why = AddressProblemReason(address, &key); why != nullptr) {
    if (problem != nullptr) *problem = why;
    return Verdict::Invalid;
  }
  const uint32_t hash = Hash(key);
  if (SeenBefore(key, hash)) {
    ++summary_.duplicates;
    return Verdict::Duplicate;
  }
  rows_.Append(name, platform::ascii::Trim(address));
  if ((used_ + 1) * 4 > slotCount_ * 3) Grow();
  size_t at = Home(hash);
  while (slots_[at].row != 0) at = Next(at);
  slots_[at] = {static_cast<uint32_t>(rows_.Size()), hash};
  ++used_;
  ++summary_.added;
  return Verdict::Added;
}

bool ImportTally::SeenBefore(const std::string& key, uint32_t hash) {
  size_t at = Home(hash);
  while (slots_[at].row != 0) {
    if (slots_[at].hash == hash && AddressKey(rows_.Address(slots_[at].row - 1)) == key) return true;
    at = Next(at);
  }
  return false;
}

void ImportTally::Grow() {
  const std::unique_ptr<char[], platform::FreeMemory> oldMemory = std::move(slotMemory_);
  const Slot* old = slots_;
  const size_t oldCount = slotCount_;
  MakeSlots(SlotsFor(oldCount * 2));
  for (size_t i = 0; i < oldCount; ++i) {
    if (old[i].row == 0) continue;
    size_t at = Home(old[i].hash);
    while (slots_[at].row != 0) at = Next(at);
    slots_[at] = old[i];
  }
}

void ImportTally::Refuse(size_t line, std::string_view textUtf8, const char* reason) {
  ++summary_.invalid;
  summary_.refused.push_back({line, summary_.refusedText.size(), textUtf8.size(), reason});
  summary_.refusedText += textUtf8;
}

RowStore ImportTally::TakeRows() {
  slotMemory_.reset();
  slots_ = nullptr;
  slotCount_ = 0;
  used_ = 0;
  return std::move(rows_);
}

}  // namespace recipients
