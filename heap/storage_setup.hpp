// SPDX-License-Identifier: MIT
// Setting the process's allocator up for the one matrix the program holds. A setting of the
// whole process: for the program's entry and its dialogue alone, never for a class. One source
// file per C library defines it.
#pragma once

#include <cstdint>

namespace heap {

// Sets the allocator up for `storage_bytes` of blocks about to be allocated and written, where
// that makes them cheaper to first touch and the user has set none of the allocator's
// settings; where the user has set any, the allocator stays exactly as set. Fails quietly: the
// blocks are then allocated as they would have been.
void prepare_for_storage(std::uint64_t storage_bytes);

}  // namespace heap
