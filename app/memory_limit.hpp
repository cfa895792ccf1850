// How much memory this process can count on.
#pragma once

#include <cstdint>

namespace app {

// The machine's physical memory or the process's address-space limit, whichever is lower,
// in bytes.
std::uint64_t memory_limit();

}  // namespace app
