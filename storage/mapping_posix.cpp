// SPDX-License-Identifier: MIT
// Mappings on POSIX systems: mmap(2) and munmap(2). On Linux, transparent huge pages asked for
// with madvise(2), and memory faulted in with MADV_POPULATE_WRITE where the kernel has it.
#include <sys/mman.h>
#include <unistd.h>
#if __has_include(<sys/prctl.h>)
#include <sys/prctl.h>
#endif

#include <bit>
#include <cerrno>
#include <cstdint>

#include "storage/huge_pages.hpp"
#include "storage/mapping.hpp"

namespace storage {
namespace {

// True where the process has transparent huge pages disabled (PR_SET_THP_DISABLE).
bool disabled_for_this_process() {
#if defined(PR_GET_THP_DISABLE)
  return prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1;
#else
  return false;
#endif
}

char* map_anywhere(std::size_t bytes) {
  void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return start == MAP_FAILED ? nullptr : static_cast<char*>(start);
}

// The kernel starts a mapping at any page, so an aligned one is cut from one larger by the
// alignment, its ends given back. Nothing where the larger one does not fit, or where the
// kernel will not give an end back: then no part of it is kept.
char* map_aligned(std::size_t bytes, std::size_t alignment) {
  auto page = static_cast<std::size_t>(mapping_step());
  if (bytes > SIZE_MAX - alignment) return nullptr;
  std::size_t wider_bytes = bytes + alignment - page;
  char* wider = map_anywhere(wider_bytes);
  if (wider == nullptr) return nullptr;
  std::size_t head = (alignment - reinterpret_cast<std::uintptr_t>(wider) % alignment) % alignment;
  std::size_t tail = wider_bytes - head - bytes;
  char* start = wider + head;
  bool trimmed =
      (head == 0 || munmap(wider, head) == 0) && (tail == 0 || munmap(start + bytes, tail) == 0);
  if (trimmed) return start;
  (void)munmap(wider, wider_bytes);  // passes over what was given back already
  return nullptr;
}

// Writes one byte of every page, where the kernel cannot fault them in on request: the
// memory is zero already, and stays so.
void touch_each_page(void* start, std::size_t bytes) {
  auto* page = static_cast<volatile char*>(start);
  auto step = static_cast<std::size_t>(mapping_step());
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

void* map_memory(std::size_t bytes, std::size_t alignment) {
  auto page = static_cast<std::size_t>(mapping_step());
  bool aligns = alignment > page && std::has_single_bit(alignment) && alignment % page == 0;
  if (aligns) {
    if (char* start = map_aligned(bytes, alignment)) return start;
  }
  return map_anywhere(bytes);
}

void unmap_memory(void* start, std::size_t bytes) { (void)munmap(start, bytes); }

std::uint64_t huge_page_bytes() {
#if defined(MADV_HUGEPAGE)
  if (disabled_for_this_process()) return 0;
  return read_transparent_huge_page_bytes("/", mapping_step()).value_or(0);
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

// MADV_POPULATE_WRITE came with Linux 5.14; older kernels refuse it as an unknown advice. It
// gives up for a while when a signal comes or a resource is busy, and is tried again then;
// ENOMEM, or any other error, is memory that cannot be had (under a cgroup's limit, or where
// the kernel overcommitted).
bool fault_in(void* start, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  static bool populates = true;
  while (populates) {
    if (madvise(start, bytes, MADV_POPULATE_WRITE) == 0) return true;
    if (errno == EINVAL) {
      populates = false;
    } else if (errno != EAGAIN && errno != EINTR) {
      return false;
    }
  }
#endif
  touch_each_page(start, bytes);
  return true;
}

}  // namespace storage
