#include "platform/LargeMemory.h"

#include <sys/mman.h>

#include <new>

namespace platform {

std::unique_ptr<char[], FreeMemory> AllocateLarge(std::size_t bytes) {
  const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* memory = std::aligned_alloc(kLargePage, rounded == 0 ? kLargePage : rounded);
  if (memory == nullptr) throw std::bad_alloc();
  // Only advice: without huge pages the memory works the same.
  madvise(memory, rounded, MADV_HUGEPAGE);
  return std::unique_ptr<char[], FreeMemory>(static_cast<char*>(memory));
}

}  // namespace platform
