// SPDX-License-Identifier: MIT
// What the system's heap takes for one block: the block, the allocator's own header and
// rounding, and whole pages where the allocator maps a block on its own. An upper estimate, so
// that a caller can refuse a size before trying it. One source file per system defines it and
// says what it assumes of that system's allocator.
#pragma once

#include <cstdint>

namespace matrix {

// The bytes that the heap takes for a block of `bytes`, which must be below 2^62.
std::uint64_t heap_block_bytes(std::uint64_t bytes);

}  // namespace matrix
