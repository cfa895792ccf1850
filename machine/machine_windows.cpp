// SPDX-License-Identifier: MIT
// The machine on Windows: the granularity of its address space, no huge pages (they need a
// privilege that a console program does not have), and the commit the system can still give
// the process. Where the address space runs out first, as in a 32-bit program, the storage's
// reservation fails before any of it is touched, which refuses the matrix as early.
#include <windows.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "machine/machine.hpp"

namespace machine {

// Address space is reserved in this step, the granularity of its address space (64 KiB on
// every Windows so far), though it is committed by the page.
std::uint64_t mapping_step() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return std::max<std::uint64_t>(info.dwAllocationGranularity, 64 * 1024);
}

std::uint64_t huge_page_bytes(std::uint64_t) { return 0; }

std::uint64_t last_level_cache_bytes() {
  // The system says how many entries it has when asked with none.
  DWORD bytes = 0;
  (void)GetLogicalProcessorInformation(nullptr, &bytes);
  std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> entries(
      bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
  bytes = static_cast<DWORD>(entries.size() * sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
  if (entries.empty() || !GetLogicalProcessorInformation(entries.data(), &bytes)) {
    return kAssumedCacheBytes;
  }
  std::uint64_t largest = 0;
  for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& entry : entries) {
    if (entry.Relationship == RelationCache)
      largest = std::max<std::uint64_t>(largest, entry.Cache.Size);
  }
  return largest > 0 ? largest : kAssumedCacheBytes;
}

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

}  // namespace machine
