// SPDX-License-Identifier: MIT
// The machine on POSIX systems: its page size from sysconf(3), the transparent huge pages that
// Linux offers this process, its last-level cache as sysfs says it, and the memory it reports
// still available.
#include <unistd.h>
#if __has_include(<sys/prctl.h>)
#include <sys/prctl.h>
#endif

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kernel_files/reader.hpp"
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

// A cache's size as sysfs writes it, a number of KiB: "32768K" and a line feed. A size past
// 4 GiB, more than any processor's caches hold, is no cache's.
constexpr std::uint64_t kMostCacheKiB = std::uint64_t{4} * 1024 * 1024;

std::optional<std::uint64_t> cache_bytes_of(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty() || text.back() != 'K') return std::nullopt;
  text.remove_suffix(1);
  std::uint64_t kib = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kib);
  if (error != std::errc() || end != text.data() + text.size() || kib == 0 || kib > kMostCacheKiB) {
    return std::nullopt;
  }
  return kib * 1024;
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

std::uint64_t last_level_cache_bytes() {
  return read_last_level_cache_bytes("/").value_or(kAssumedCacheBytes);
}

std::uint64_t memory_limit() { return memory::memory_room("/", physical_memory()); }

// sysconf(3)'s _SC_LEVEL3_CACHE_SIZE reads 0 on aarch64, and on some x86 processors the sum
// of every core complex's cache, where one core sees one of them; sysfs says what one core has.
std::optional<std::uint64_t> read_last_level_cache_bytes(const std::string& root) {
  std::string base = kernel_files::under_root(root) + "/sys/devices/system/cpu/cpu0/cache/index";
  std::optional<std::uint64_t> largest;
  // The kernel lists a processor's caches from index0 up, a handful at most.
  constexpr int kMostCaches = 16;
  for (int index = 0; index < kMostCaches; ++index) {
    std::optional<std::string> size =
        kernel_files::read_file(base + std::to_string(index) + "/size");
    if (!size) break;
    std::optional<std::uint64_t> bytes = cache_bytes_of(*size);
    if (bytes && *bytes > largest.value_or(0)) largest = bytes;
  }
  return largest;
}

}  // namespace machine
