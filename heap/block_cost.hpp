// SPDX-License-Identifier: MIT
// What the system's heap takes for the blocks it hands out, so that a caller can refuse a size
// before trying it. One source file per C library defines these and says what it assumes of
// that library's allocator; CMake picks the one this build's C library has.
#pragma once

#include <cstdint>

namespace heap {

// `bytes` rounded up to a whole number of `step`s, as allocators hand memory out.
inline std::uint64_t round_up(std::uint64_t bytes, std::uint64_t step) {
  return (bytes + step - 1) / step * step;
}

// The bytes that the heap takes for a block of `bytes`, which must be below 2^62, where the
// system maps memory in steps of `page_size` bytes (page_size()): the block, the allocator's
// own header and rounding, and whole steps where it maps a block on its own. An upper estimate.
std::uint64_t block_bytes(std::uint64_t bytes, std::uint64_t page_size);

// What the heap may hold beyond its blocks once it has grown for them, at most: the padding
// that the allocator adds to its last growth, where its settings make that more than the
// estimates of its blocks leave room for.
std::uint64_t growth_slack();

}  // namespace heap
