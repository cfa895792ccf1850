// SPDX-License-Identifier: MIT
// The heap of a C library whose allocator this program does not model: a generous estimate of
// what a block costs, and no huge pages.
#include <unistd.h>

#include <cstdint>

#include "matrix/heap.hpp"

namespace matrix {

// What this assumes of the allocator: a header of up to four pointers; blocks rounded up to
// size classes at most a quarter apart, as allocators that keep blocks by size class space
// them; and from 64 KiB, blocks that may be mapped on their own in whole pages.
std::uint64_t heap_block_bytes(std::uint64_t bytes, std::uint64_t page_size) {
  constexpr std::uint64_t kHeader = 4 * sizeof(void*);
  constexpr std::uint64_t kStep = 16;
  constexpr std::uint64_t kMappedFrom = std::uint64_t{64} * 1024;
  std::uint64_t block = round_up(bytes + bytes / 4 + kHeader, kStep);
  if (block < kMappedFrom) return block;
  return round_up(block, page_size);
}

// Where the system will not say, the largest page size in use keeps the estimate on the safe
// side.
std::uint64_t system_page_size() {
  static const std::uint64_t size = [] {
    long reported = sysconf(_SC_PAGESIZE);
    return reported > 0 ? static_cast<std::uint64_t>(reported) : std::uint64_t{64} * 1024;
  }();
  return size;
}

HugePages::HugePages(void* begin, void*, std::uint64_t)
    : next_(static_cast<char*>(begin)), end_(next_), huge_page_(0) {}
void HugePages::back_until(const void*) {}

}  // namespace matrix
