#include "recipients/ImportTally.h"

#include "recipients/AddressCheck.h"
#include "recipients/AddressFiles.h"

namespace recipients {

namespace {

uint32_t Hash(std::string_view key) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : key) hash = (hash ^ c) * 16777619u;
  return hash;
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

ImportTally::ImportTally(size_t expectedRows) : slots_(SlotsFor(expectedRows)) { rows_.Reserve(expectedRows, 0); }

ImportTally::Verdict ImportTally::Offer(std::string_view name, std::string_view address, std::string* problem) {
  std::string why = AddressProblem(address);
  if (!why.empty()) {
    if (problem != nullptr) *problem = std::move(why);
    return Verdict::Invalid;
  }
  const std::string key = AddressKey(address);
  const uint32_t hash = Hash(key);
  if (SeenBefore(key, hash)) {
    ++summary_.duplicates;
    return Verdict::Duplicate;
  }
  rows_.Append(name, TrimControls(address));
  if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
  size_t at = (static_cast<uint64_t>(hash) * slots_.size()) >> 32;
  while (slots_[at].row != 0) at = at + 1 == slots_.size() ? 0 : at + 1;
  slots_[at] = {static_cast<uint32_t>(rows_.Size()), hash};
  ++used_;
  ++summary_.added;
  return Verdict::Added;
}

bool ImportTally::SeenBefore(const std::string& key, uint32_t hash) {
  size_t at = (static_cast<uint64_t>(hash) * slots_.size()) >> 32;
  while (slots_[at].row != 0) {
    if (slots_[at].hash == hash && AddressKey(rows_.Address(slots_[at].row - 1)) == key) return true;
    at = at + 1 == slots_.size() ? 0 : at + 1;
  }
  return false;
}

void ImportTally::Grow() {
  std::vector<Slot> old(SlotsFor(slots_.size() * 2));
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.row == 0) continue;
    size_t at = (static_cast<uint64_t>(slot.hash) * slots_.size()) >> 32;
    while (slots_[at].row != 0) at = at + 1 == slots_.size() ? 0 : at + 1;
    slots_[at] = slot;
  }
}

void ImportTally::Refuse(size_t line, std::string textUtf8, std::string reason) {
  ++summary_.invalid;
  summary_.refused.push_back({line, std::move(textUtf8), std::move(reason)});
}

RowStore ImportTally::TakeRows() {
  std::vector<Slot>().swap(slots_);
  used_ = 0;
  return std::move(rows_);
}

}  // namespace recipients
