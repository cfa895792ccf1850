// SPDX-License-Identifier: MIT
// Huge pages where the kernel offers no way to ask for them (large pages on Windows need a
// privilege that a console program does not have).
#include "heap/huge_pages.hpp"

namespace heap {

bool mark_for_huge_pages(void*, void*) { return false; }

}  // namespace heap
