#pragma once
#include <algorithm>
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

// Asks for huge pages under memory that is already allocated but not yet
// touched (a reserved vector or string): only the whole huge pages inside
// the range are concerned, so neighbouring allocations are left alone.
void AdviseLarge(const void* memory, std::size_t bytes);

// Room for `more` elements at the end of a vector or string that keeps
// growing by doubling, in huge pages where its new room is large.
template <class Growing>
void ReserveLarge(Growing& growing, std::size_t more) {
  if (growing.capacity() - growing.size() >= more) return;
  growing.reserve(std::max(growing.capacity() * 2, growing.size() + more));
  AdviseLarge(growing.data(), growing.capacity() * sizeof(*growing.data()));
}

// The unit huge pages come in: blocks of this size waste nothing.
constexpr std::size_t kLargePage = std::size_t(2) << 20;

}  // namespace platform
