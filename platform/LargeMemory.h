#pragma once
#include <cstddef>
#include <cstdlib>
#include <memory>

namespace platform {

struct FreeMemory {
  void operator()(void* memory) const { std::free(memory); }
};

// Memory for a large table: a million rows' texts, or a hash table read at
// random. It is asked for in huge pages where the system gives them on
// request, which spares the page faults and page walks that a million
// scattered accesses would cost. Not zeroed.
std::unique_ptr<char[], FreeMemory> AllocateLarge(std::size_t bytes);

// The unit huge pages come in: blocks of this size waste nothing.
constexpr std::size_t kLargePage = std::size_t(2) << 20;

}  // namespace platform
