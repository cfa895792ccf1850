// SPDX-License-Identifier: MIT
// The heap as glibc's malloc keeps it, on Linux: what a block costs, on the system's own page
// size, and huge pages for a large matrix.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "matrix/heap.hpp"

namespace matrix {
namespace {

// Pages may be 4 KiB, 16 KiB or 64 KiB, as the kernel was built; where the system will not
// say, the largest of them keeps the estimate on the safe side.
std::uint64_t page_size() {
  static const std::uint64_t size = [] {
    long reported = sysconf(_SC_PAGESIZE);
    return reported > 0 ? static_cast<std::uint64_t>(reported) : std::uint64_t{64} * 1024;
  }();
  return size;
}

// glibc's defaults: the heap grows by what is asked and this much more, and chunks from this
// size on are mapped on their own.
constexpr std::size_t kTopPad = std::size_t{128} * 1024;
constexpr std::size_t kMappedFrom = std::size_t{128} * 1024;
// Half the most that the mapping threshold may be set to on 32-bit systems (16 MiB), so that
// twice a block below this may always be set.
constexpr std::size_t kMostMappedFrom = std::size_t{8} * 1024 * 1024;

// Storage below a few huge pages (2 MiB each on x86-64 and on Arm with 4 KiB pages) is not
// worth the calls that ask for them.
constexpr std::uint64_t kWorthHugePages = std::uint64_t{8} * 1024 * 1024;

}  // namespace

// A chunk is the block and a size_t header, in 16-byte steps, and at least four size_t. glibc
// maps a chunk of 128 KiB or more on its own (the least its threshold ever is): whole pages,
// with up to 16 bytes more in them. The decision goes by the chunk, not the block asked for,
// so blocks a few bytes short of 128 KiB are mapped too. Where glibc has raised its threshold
// and serves such a block from the heap, it takes its chunk alone, which is less.
std::uint64_t heap_block_bytes(std::uint64_t bytes) {
  constexpr std::uint64_t kHeader = sizeof(std::size_t);
  constexpr std::uint64_t kStep = 16;
  constexpr std::uint64_t kSmallest = 4 * sizeof(std::size_t);
  std::uint64_t chunk = std::max(kSmallest, round_up(bytes + kHeader, kStep));
  if (chunk < kMappedFrom) return chunk;
  return round_up(chunk + kStep, page_size());
}

// Faulting in a large matrix's storage a 4 KiB page at a time costs about as much as all that
// the program itself then does with it: for every page the kernel takes a fault, clears the
// page and charges it to the process. A 2 MiB huge page takes one fault where small pages take
// 512. So the heap is asked to grow once for the whole storage, by padding its next growth and
// then making it grow, and the new range is marked for huge pages before anything touches it.
// Where the kernel's transparent huge pages are off, the mark changes nothing.
void prepare_heap(std::uint64_t bytes) {
  if (bytes < kWorthHugePages) return;
  constexpr std::uint64_t kMostPad = INT_MAX / 2;  // mallopt takes an int
  auto* start = static_cast<char*>(sbrk(0));
  if (mallopt(M_TOP_PAD, static_cast<int>(std::min(bytes, kMostPad))) == 0) return;
  // A block larger than the heap's free top can only come from new heap, once the mapping
  // threshold is above it for the moment.
  std::size_t top = mallinfo2().keepcost;
  std::size_t past_top = top + 64;
  if (past_top < kMostMappedFrom && mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * past_top))) {
    // Held in a volatile, since a compiler may drop a block that is freed unused.
    void* volatile block = std::malloc(past_top);
    std::free(block);
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedFrom));
  }
  mallopt(M_TOP_PAD, static_cast<int>(kTopPad));
  auto* end = static_cast<char*>(sbrk(0));
  if (reinterpret_cast<std::intptr_t>(start) == -1 || end <= start) return;  // sbrk failed
  std::uint64_t page = page_size();
  char* first = start + (page - reinterpret_cast<std::uintptr_t>(start) % page) % page;
  char* last = end - reinterpret_cast<std::uintptr_t>(end) % page;
  if (last > first) (void)madvise(first, static_cast<std::size_t>(last - first), MADV_HUGEPAGE);
}

}  // namespace matrix
