// SPDX-License-Identifier: MIT
// The allocator of a C library other than glibc is left as it is: the Windows heap and the
// others this program does not model offer no way to place a matrix's storage.
#include "heap/storage_setup.hpp"

namespace heap {

void prepare_for_storage(std::uint64_t) {}

}  // namespace heap
