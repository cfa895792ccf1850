// SPDX-License-Identifier: MIT
// Mappings on Windows: VirtualAlloc reserves and commits address space, VirtualFree gives it
// back. Large pages need a privilege that a console program does not have, so there are no
// huge pages, and pages are left to fault in as they are first written.
#include <windows.h>

#include "storage/mapping.hpp"

namespace storage {

// Every reservation starts at a multiple of the granularity, which is all the alignment that
// anything here asks for.
void* map_memory(std::size_t bytes, std::size_t) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmap_memory(void* start, std::size_t) { (void)VirtualFree(start, 0, MEM_RELEASE); }

void ask_for_pages(void*, std::size_t, PageSize) {}

bool fault_in(void*, std::size_t, std::size_t) { return true; }

}  // namespace storage
