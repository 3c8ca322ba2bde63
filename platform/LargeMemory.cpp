/*
 * Allocates memory aligned to huge pages and asks the kernel to back it, or part of an existing
 * range, with huge pages.
 */
#include "platform/LargeMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace platform {

std::unique_ptr<char[], FreeMemory> AllocateLarge(std::size_t bytes) {
  // Rounds up to whole huge pages, as aligned_alloc expects; for example 3 MiB becomes 4 MiB.
  const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* memory = std::aligned_alloc(kLargePage, rounded == 0 ? kLargePage : rounded);
  if (memory == nullptr) throw std::bad_alloc();
  // Only advice: without huge pages the memory works the same.
  madvise(memory, rounded, MADV_HUGEPAGE);
  return std::unique_ptr<char[], FreeMemory>(static_cast<char*>(memory));
}

void AdviseLarge(const void* memory, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  // Only whole huge pages inside the range are advised: 4 MiB starting at 1 MiB advises just 2 MiB
  // to 4 MiB.
  const std::uintptr_t first = (start + kLargePage - 1) / kLargePage * kLargePage;
  const std::uintptr_t end = (start + bytes) / kLargePage * kLargePage;
  if (end <= first) return;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace platform
