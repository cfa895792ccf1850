// SPDX-License-Identifier: MIT
// The system's heap as the matrix meets it: what it takes for one block, and huge pages for a
// large matrix's storage. One source file per C library defines these and says what it
// assumes of that library's allocator; CMake picks the one this build uses.
#pragma once

#include <cstdint>

namespace matrix {

// `bytes` rounded up to a whole number of `step`s, as allocators hand memory out.
inline std::uint64_t round_up(std::uint64_t bytes, std::uint64_t step) {
  return (bytes + step - 1) / step * step;
}

// The bytes that the heap takes for a block of `bytes`, which must be below 2^62, where the
// system maps memory in steps of `page_size` bytes: the block, the allocator's own header and
// rounding, and whole steps where it maps a block on its own. An upper estimate, so that a
// caller can refuse a size before trying it.
std::uint64_t heap_block_bytes(std::uint64_t bytes, std::uint64_t page_size);

// The step in which this system maps memory, as heap_block_bytes takes it: the page size, or on
// Windows the granularity of its address space.
std::uint64_t system_page_size();

// Backs a matrix's storage with huge pages where the system can and it pays, a huge page at a
// time as its rows are first written: the storage of `storage_bytes`, just allocated and not
// yet written, which [begin, end) holds with little else. Changes nothing that the memory
// holds and no setting of the allocator or the process, and fails quietly.
class HugePages {
 public:
  HugePages(void* begin, void* end, std::uint64_t storage_bytes);
  // Backs every huge page of the storage that starts below `until`, which is about to be
  // written, and that has not been backed yet.
  void back_until(const void* until);

 private:
  char* next_;  // the next huge page to back
  char* end_;   // the end of the last whole huge page of the storage
  std::uint64_t huge_page_;
};

}  // namespace matrix
