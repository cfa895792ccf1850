// SPDX-License-Identifier: MIT
// The memory limit on POSIX systems: physical memory and the process's resource limits, weighed
// with what Linux reports as still available to it and what the process already holds.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

#include "memory/memory_limit.hpp"
#include "memory/reported_memory.hpp"

namespace memory {
namespace {

// The soft limit `resource` in bytes, or nothing where it is unlimited or unreadable.
std::optional<std::uint64_t> resource_limit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return limit.rlim_cur;
}

std::optional<std::uint64_t> physical_memory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

}  // namespace

std::uint64_t memory_limit() {
  return memory_room("/",
                     {physical_memory(), resource_limit(RLIMIT_AS), resource_limit(RLIMIT_DATA)});
}

}  // namespace memory
