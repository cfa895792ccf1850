// SPDX-License-Identifier: MIT
// The page size on POSIX systems.
#include <unistd.h>

#include "heap/page_size.hpp"

namespace heap {

// Pages may be 4 KiB, 16 KiB or 64 KiB, as the kernel was built.
std::uint64_t page_size() {
  static const std::uint64_t size = [] {
    long reported = sysconf(_SC_PAGESIZE);
    return reported > 0 ? static_cast<std::uint64_t>(reported) : std::uint64_t{64} * 1024;
  }();
  return size;
}

}  // namespace heap
