// SPDX-License-Identifier: MIT
// The heap as the Windows C runtime's malloc keeps it: HeapAlloc on a heap of the process.
#include <windows.h>

#include <algorithm>

#include "matrix/heap.hpp"

namespace matrix {

// What this assumes of the heap: a block takes a header of two pointers and is rounded to two
// pointers (8 bytes on x86, 16 on x64). From the heap's own limit on a block, 65,024 such
// units (508 KiB on x86, 1016 KiB on x64), a block is reserved on its own in whole steps of
// address space, with a header of up to 64 bytes. The heap's segments and the buckets of its
// low-fragmentation front end are left out: small beside a matrix large enough to be checked.
std::uint64_t heap_block_bytes(std::uint64_t bytes, std::uint64_t page_size) {
  constexpr std::uint64_t kUnit = 2 * sizeof(void*);
  constexpr std::uint64_t kReservedFrom = 65024 * kUnit;
  std::uint64_t block = round_up(bytes + kUnit, kUnit);
  if (block < kReservedFrom) return block;
  return round_up(bytes + 64, page_size);
}

// Address space is handed out in this step (64 KiB on every Windows so far).
std::uint64_t system_page_size() {
  static const std::uint64_t granularity = [] {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return std::max<std::uint64_t>(info.dwAllocationGranularity, 64 * 1024);
  }();
  return granularity;
}

// Large pages on Windows need a privilege that a console program does not have.
HugePages::HugePages(void* begin, void*, std::uint64_t)
    : next_(static_cast<char*>(begin)), end_(next_), huge_page_(0) {}
void HugePages::back_until(const void*) {}

}  // namespace matrix
