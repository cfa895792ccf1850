// SPDX-License-Identifier: MIT
// Asking the kernel to back memory with huge pages. One source file per kernel facility
// defines this; CMake picks the one this system's headers have.
#pragma once

namespace heap {

// Marks the whole pages of [begin, end) for huge pages, where the kernel offers that: memory
// that nothing has touched yet then takes one fault, and one cleared page, for each huge page
// as it is first written. Returns false where nothing was marked. Changes nothing the memory
// holds.
bool mark_for_huge_pages(void* begin, void* end);

}  // namespace heap
