// SPDX-License-Identifier: MIT
// Huge pages through madvise(MADV_HUGEPAGE): Linux's transparent huge pages. Where the system
// has set them to "never", the mark changes nothing; at "always" it is not needed.
#include <sys/mman.h>

#include <cstdint>

#include "heap/huge_pages.hpp"
#include "heap/page_size.hpp"

namespace heap {

// The range's ends are compared as numbers, and the first whole page found as an offset into it.
bool mark_for_huge_pages(void* begin, void* end) {
  auto start = reinterpret_cast<std::uintptr_t>(begin);
  auto page = static_cast<std::uintptr_t>(page_size());
  std::uintptr_t first = (start + page - 1) / page * page;
  std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) / page * page;
  if (last <= first) return false;
  return madvise(static_cast<char*>(begin) + (first - start), last - first, MADV_HUGEPAGE) == 0;
}

}  // namespace heap
