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

// Maps `bytes`, a multiple of the system's mapping step, of zeroed memory to read and write,
// that no other process sees. Where `alignment` is not 0, a power of two and a multiple of the
// step, starts it at a multiple of that where the address space has room, and anywhere
// otherwise.
// Touches none of it. Returns nullptr where it cannot be had.
void* map_memory(std::size_t bytes, std::size_t alignment);

// Gives back a mapping that map_memory() made, whole.
void unmap_memory(void* start, std::size_t bytes);

// Asks the kernel to back [start, start + bytes) with pages of `size`, before it is touched.
void ask_for_pages(void* start, std::size_t bytes, PageSize size);

// Faults in [start, start + bytes), whole pages of `page_bytes`, for writing, so that a write
// finds it in place. Returns false where the memory cannot be had.
bool fault_in(void* start, std::size_t bytes, std::size_t page_bytes);

}  // namespace storage
