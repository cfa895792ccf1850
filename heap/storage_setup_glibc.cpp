// SPDX-License-Identifier: MIT
// glibc's malloc set up so that a large matrix's storage is backed with huge pages from its
// first touch.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "heap/glibc_settings.hpp"
#include "heap/huge_pages.hpp"
#include "heap/storage_setup.hpp"

namespace heap {
namespace {

// glibc's default padding of the heap's growth.
constexpr int kDefaultTopPad = 128 * 1024;
// Storage below a few huge pages (2 MiB each on x86-64 and on Arm with 4 KiB pages) is not
// worth the calls that ask for them.
constexpr std::uint64_t kWorthHugePages = std::uint64_t{8} * 1024 * 1024;
// mallopt takes an int.
constexpr std::uint64_t kMostSetting = INT_MAX;

// Makes the heap grow past its free top once, by the padding now set: a block larger than the
// top can only come from new heap, while the mapping threshold is above it.
void grow_heap_once() {
  std::size_t past_top = mallinfo2().keepcost + 64;
  if (past_top >= kMostSetting) return;
  // Held in a volatile, since a compiler may drop a block that is freed unused.
  void* volatile block = std::malloc(past_top);
  std::free(block);
}

}  // namespace

// Faulting in a large matrix's storage a small page at a time costs about as much as all that
// the program then does with it: for every page the kernel takes a fault, clears the page and
// charges it to the process, where one fault serves a whole huge page. Memory can only be
// marked for huge pages before anything touches it, and malloc writes a header at the start of
// every block it hands out. So the heap is made to grow once for the whole storage, and the
// new range is marked before any block is carved from it: the padding of its next growth is
// set to the storage, a growth is forced, and the padding is put back.
//
// The mapping threshold is fixed at the storage's size, so that every row, however wide, is
// carved from that range: left to glibc, rows of 128 KiB or more would each be mapped on their
// own, in small pages. What stays changed for the rest of the run is that threshold, and so
// glibc's raising of it as mapped blocks are freed, which any setting switches off for good:
// the program ends after its one matrix. Storage beyond 2 GiB, the most a setting can say,
// takes huge pages for its first 2 GiB, and the heap grows for the rest as it would have.
void prepare_for_storage(std::uint64_t storage_bytes) {
  if (storage_bytes < kWorthHugePages || glibc_settings().any) return;
  auto whole_storage = static_cast<int>(std::min(storage_bytes, kMostSetting));
  if (mallopt(M_MMAP_THRESHOLD, whole_storage) == 0) return;
  void* start = sbrk(0);
  if (mallopt(M_TOP_PAD, whole_storage) != 0) grow_heap_once();
  (void)mallopt(M_TOP_PAD, kDefaultTopPad);
  void* end = sbrk(0);
  // sbrk's failure is the address -1.
  if (reinterpret_cast<std::intptr_t>(start) == -1 || reinterpret_cast<std::intptr_t>(end) == -1) {
    return;
  }
  (void)mark_for_huge_pages(start, end);
}

}  // namespace heap
