// SPDX-License-Identifier: MIT
// Mappings on POSIX systems: mmap(2) and munmap(2). On Linux, transparent huge pages asked for
// with madvise(2), and memory faulted in with MADV_POPULATE_WRITE where the kernel has it.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#if __has_include(<sys/prctl.h>)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "storage/mapping.hpp"

namespace storage {
namespace {

// The first bytes of the file at `path`, as text; empty where it cannot be read.
std::string read_small_file(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[256];
  ssize_t length = read(fd, text, sizeof text);
  (void)close(fd);
  return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// True where the process has transparent huge pages disabled (PR_SET_THP_DISABLE).
bool disabled_for_this_process() {
#if defined(PR_GET_THP_DISABLE)
  return prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1;
#else
  return false;
#endif
}

void* map_anywhere(std::size_t bytes) {
  void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return start == MAP_FAILED ? nullptr : start;
}

// Writes one byte of every page, where the kernel cannot fault them in on request: the
// memory is zero already, and stays so.
void touch_each_page(void* start, std::size_t bytes) {
  auto* page = static_cast<volatile char*>(start);
  std::size_t step = static_cast<std::size_t>(mapping_step());
  for (std::size_t offset = 0; offset < bytes; offset += step) page[offset] = 0;
}

}  // namespace

// Pages may be 4 KiB, 16 KiB or 64 KiB, as the kernel was built.
std::uint64_t mapping_step() {
  static const std::uint64_t size = [] {
    long reported = sysconf(_SC_PAGESIZE);
    return reported > 0 ? static_cast<std::uint64_t>(reported) : std::uint64_t{64} * 1024;
  }();
  return size;
}

// The kernel starts a mapping at any page, so an aligned one is cut from one larger by the
// alignment, its ends given back. The larger one may not fit where the mapping itself would.
void* map_memory(std::size_t bytes, std::size_t alignment) {
  std::size_t page = static_cast<std::size_t>(mapping_step());
  if (alignment > page && bytes <= SIZE_MAX - alignment) {
    if (void* wider = map_anywhere(bytes + alignment - page)) {
      auto at = reinterpret_cast<std::uintptr_t>(wider);
      std::size_t head = (alignment - at % alignment) % alignment;
      if (head > 0) (void)munmap(wider, head);
      std::size_t tail = alignment - page - head;
      char* start = static_cast<char*>(wider) + head;
      if (tail > 0) (void)munmap(start + bytes, tail);
      return start;
    }
  }
  return map_anywhere(bytes);
}

void unmap_memory(void* start, std::size_t bytes) { (void)munmap(start, bytes); }

std::uint64_t huge_page_bytes() {
#if defined(MADV_HUGEPAGE)
  static const std::uint64_t size = [] {
    if (disabled_for_this_process()) return std::uint64_t{0};
    std::optional<std::uint64_t> offered = transparent_huge_page_bytes(
        read_small_file("/sys/kernel/mm/transparent_hugepage/enabled"),
        read_small_file("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size"));
    return offered.value_or(0);
  }();
  return size;
#else
  return 0;
#endif
}

void ask_for_pages(void* start, std::size_t bytes, PageSize size) {
#if defined(MADV_HUGEPAGE)
  (void)madvise(start, bytes, size == PageSize::kHuge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
  (void)start;
  (void)bytes;
  (void)size;
#endif
}

// MADV_POPULATE_WRITE came with Linux 5.14; older kernels refuse it as an unknown advice.
bool fault_in(void* start, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  static bool populates = true;
  if (populates) {
    if (madvise(start, bytes, MADV_POPULATE_WRITE) == 0) return true;
    if (errno != EINVAL) return false;
    populates = false;
  }
#endif
  touch_each_page(start, bytes);
  return true;
}

}  // namespace storage
