// SPDX-License-Identifier: MIT
// The step in which the system maps memory. One source file per system defines it.
#pragma once

#include <cstdint>

namespace heap {

// The page size, or on Windows the granularity of its address space; where the system will
// not say, the largest step it may have, which keeps estimates on the safe side.
std::uint64_t page_size();

}  // namespace heap
