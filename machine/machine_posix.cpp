// SPDX-License-Identifier: MIT
// The machine on POSIX systems: its page size from sysconf(3), the transparent huge pages that
// Linux offers this process, and the memory it reports still available.
#include <unistd.h>
#if __has_include(<sys/prctl.h>)
#include <sys/prctl.h>
#endif

#include <optional>

#include "machine/machine.hpp"
#include "memory/reported_memory.hpp"
#include "storage/huge_pages.hpp"

namespace machine {
namespace {

// True where the process has transparent huge pages disabled (PR_SET_THP_DISABLE), which its
// children inherit.
bool huge_pages_disabled_for_this_process() {
#if defined(PR_GET_THP_DISABLE)
  return prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1;
#else
  return false;
#endif
}

std::optional<std::uint64_t> physical_memory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

}  // namespace

// Pages may be 4 KiB, 16 KiB or 64 KiB, as the kernel was built; where the system will not
// say, the largest of them keeps every mapping whole.
std::uint64_t mapping_step() {
  long reported = sysconf(_SC_PAGESIZE);
  return reported > 0 ? static_cast<std::uint64_t>(reported) : std::uint64_t{64} * 1024;
}

std::uint64_t huge_page_bytes(std::uint64_t mapping_step) {
  if (huge_pages_disabled_for_this_process()) return 0;
  return storage::read_transparent_huge_page_bytes("/", mapping_step).value_or(0);
}

std::uint64_t memory_limit() { return memory::memory_room("/", physical_memory()); }

}  // namespace machine
