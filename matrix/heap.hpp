// SPDX-License-Identifier: MIT
// The system's heap as the matrix meets it: what it takes for one block, and readying it for
// a matrix's storage. One source file per system defines these and says what it assumes of
// that system's allocator.
#pragma once

#include <cstdint>

namespace matrix {

// `bytes` rounded up to a whole number of `step`s, as allocators hand memory out.
inline std::uint64_t round_up(std::uint64_t bytes, std::uint64_t step) {
  return (bytes + step - 1) / step * step;
}

// The bytes that the heap takes for a block of `bytes`, which must be below 2^62: the block,
// the allocator's own header and rounding, and whole pages where it maps a block on its own.
// An upper estimate, so that a caller can refuse a size before trying it.
std::uint64_t heap_block_bytes(std::uint64_t bytes);

// Readies the heap for blocks of `bytes` in all that are about to be allocated and written,
// where the system can make that cheaper. Changes nothing that the blocks hold, and fails
// quietly: the blocks are then allocated as they would have been.
void prepare_heap(std::uint64_t bytes);

}  // namespace matrix
