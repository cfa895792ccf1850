// SPDX-License-Identifier: MIT
// The memory the storage is made of: private mappings of zeroed pages, made and given back by
// the program itself, and the kernel's huge pages where it offers them. One source file per
// system defines these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace storage {

// The pages that back a range: the system's small ones, or huge ones where it has them.
enum class PageSize { kSmall, kHuge };

// The step in which the system maps memory: the page size, or on Windows the granularity of
// its address space. A power of two.
std::uint64_t mapping_step();

// Maps `bytes`, a multiple of mapping_step(), of zeroed memory to read and write, that no
// other process sees. Starts it at a multiple of `alignment` where that is a power of two and
// a multiple of mapping_step() and the address space has room for it, and anywhere otherwise.
// Touches none of it. Returns nullptr where it cannot be had.
void* map_memory(std::size_t bytes, std::size_t alignment);

// Gives back a mapping that map_memory() made, whole.
void unmap_memory(void* start, std::size_t bytes);

// The size of the huge pages that the kernel would back this process's marked memory with, as
// its files say; 0 where it offers none: where the system has no such pages, has them
// switched off, or has them disabled for this process (which its children inherit). The
// caller checks it before it serves as a frame.
std::uint64_t huge_page_bytes();

// Asks the kernel to back [start, start + bytes) with pages of `size`, before it is touched.
void ask_for_pages(void* start, std::size_t bytes, PageSize size);

// Faults in [start, start + bytes) for writing, whole pages, so that a write finds it in
// place. Returns false where the memory cannot be had.
bool fault_in(void* start, std::size_t bytes);

}  // namespace storage
