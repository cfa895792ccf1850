// SPDX-License-Identifier: MIT
// The memory limit on POSIX systems: physical memory, the process's resource limits, and
// what Linux reports as still available to it.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "app/memory_limit.hpp"
#include "app/reported_memory.hpp"

namespace app {
namespace {

// The soft limit `resource` in bytes, or UINT64_MAX where it is unlimited or unreadable.
std::uint64_t resource_limit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return limit.rlim_cur;
}

}  // namespace

std::uint64_t memory_limit() {
  // Nothing beyond SIZE_MAX bytes can be held, whatever the machine has.
  std::uint64_t limit = std::numeric_limits<std::size_t>::max();
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) {
    limit =
        std::min(limit, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size));
  }
  limit = std::min({limit, resource_limit(RLIMIT_AS), resource_limit(RLIMIT_DATA)});
  if (std::optional<std::uint64_t> room = reported_room("/")) limit = std::min(limit, *room);
  return limit;
}

}  // namespace app
