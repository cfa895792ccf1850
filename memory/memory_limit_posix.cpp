// SPDX-License-Identifier: MIT
// The memory limit on POSIX systems: physical memory, weighed with what Linux reports as still
// available to the process.
#include <unistd.h>

#include <cstdint>
#include <optional>

#include "memory/memory_limit.hpp"
#include "memory/reported_memory.hpp"

namespace memory {
namespace {

std::optional<std::uint64_t> physical_memory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

}  // namespace

std::uint64_t memory_limit() { return memory_room("/", physical_memory()); }

}  // namespace memory
