// SPDX-License-Identifier: MIT
// The step of Windows' address space.
#include <windows.h>

#include <algorithm>

#include "heap/page_size.hpp"

namespace heap {

// Address space is handed out in this step (64 KiB on every Windows so far).
std::uint64_t page_size() {
  static const std::uint64_t granularity = [] {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return std::max<std::uint64_t>(info.dwAllocationGranularity, 64 * 1024);
  }();
  return granularity;
}

}  // namespace heap
