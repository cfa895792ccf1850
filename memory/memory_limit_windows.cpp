// SPDX-License-Identifier: MIT
// The memory limit on Windows: what the system says the process can still commit. Where the
// address space runs out first, as in a 32-bit program, the storage's reservation fails before
// any of it is touched, which refuses the matrix as early.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "memory/memory_limit.hpp"

namespace memory {

std::uint64_t memory_limit() {
  // Nothing beyond SIZE_MAX bytes can be held, whatever the machine has.
  std::uint64_t limit = std::numeric_limits<std::size_t>::max();
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) {
    // The page file's available commit already counts the physical memory that backs it.
    limit = std::min(limit, status.ullAvailPageFile);
  }
  return limit;
}

}  // namespace memory
