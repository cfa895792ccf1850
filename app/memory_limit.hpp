// SPDX-License-Identifier: MIT
// How much memory this process can count on.
#pragma once

#include <cstdint>

namespace app {

// The least of what the system says the process may still take, in bytes: its physical
// memory, the memory the kernel says is available without killing anything, what is left in
// the process's memory cgroups, its address-space and data limits, and SIZE_MAX. Each source
// that cannot be read gives no limit. One source file per system defines it.
std::uint64_t memory_limit();

}  // namespace app
