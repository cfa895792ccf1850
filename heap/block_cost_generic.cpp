// SPDX-License-Identifier: MIT
// What a block costs in the heap of a C library whose allocator this program does not model:
// a generous estimate.
#include <cstdint>

#include "heap/block_cost.hpp"

namespace heap {

// What this assumes of the allocator: a header of up to four pointers; blocks rounded up to
// size classes at most a quarter apart, as allocators that keep blocks by size class space
// them; and from 64 KiB, blocks that may be mapped on their own in whole pages.
std::uint64_t block_bytes(std::uint64_t bytes, std::uint64_t page_size) {
  constexpr std::uint64_t kHeader = 4 * sizeof(void*);
  constexpr std::uint64_t kStep = 16;
  constexpr std::uint64_t kMappedFrom = std::uint64_t{64} * 1024;
  std::uint64_t block = round_up(bytes + bytes / 4 + kHeader, kStep);
  if (block < kMappedFrom) return block;
  return round_up(block, page_size);
}

// Whatever the allocator pads its growth with is within the quarter its blocks are allowed.
std::uint64_t growth_slack() { return 0; }

}  // namespace heap
