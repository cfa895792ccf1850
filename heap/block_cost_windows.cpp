// SPDX-License-Identifier: MIT
// What the Windows C runtime's malloc takes for a block: HeapAlloc on a heap of the process.
#include <cstdint>

#include "heap/block_cost.hpp"

namespace heap {

// What this assumes of the heap: a block is rounded to two pointers (8 bytes on x86, 16 on
// x64) and takes a header of two such units. Windows' own heap takes one unit of header; Wine's,
// as the process's commit charge shows, takes two, and the larger is kept. From the heap's own
// limit on a block, 65,024 units (508 KiB on x86, 1016 KiB on x64), a block is reserved on its
// own in whole steps of address space, with a header of up to 64 bytes. What the heap commits
// beyond its blocks, for its segments and their growth, is a small share of what they take,
// and each block is allowed a thirty-second more for it (bench/README.md has the measurement).
std::uint64_t block_bytes(std::uint64_t bytes, std::uint64_t page_size) {
  constexpr std::uint64_t kUnit = 2 * sizeof(void*);
  constexpr std::uint64_t kReservedFrom = 65024 * kUnit;
  std::uint64_t block = round_up(bytes + 2 * kUnit, kUnit);
  if (block < kReservedFrom) return block + (block + 31) / 32;
  return round_up(bytes + 64, page_size);
}

// The heap grows by what its blocks take.
std::uint64_t growth_slack() { return 0; }

}  // namespace heap
