// SPDX-License-Identifier: MIT
// How much memory this process can count on.
#pragma once

#include <cstdint>

namespace memory {

// The most that a matrix's storage may take now, in bytes, of all that the system says the
// process may still take. On POSIX systems, what memory_room() finds for this process; on
// Windows, the lesser of the commit the system can still give it and SIZE_MAX. One source file
// per system defines it.
std::uint64_t memory_limit();

}  // namespace memory
