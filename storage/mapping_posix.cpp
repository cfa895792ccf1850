// SPDX-License-Identifier: MIT
// Mappings on POSIX systems: mmap(2) and munmap(2). On Linux, transparent huge pages asked for
// with madvise(2), and memory faulted in with MADV_POPULATE_WRITE where the kernel has it.
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

#include "storage/mapping.hpp"

namespace storage {
namespace {

char* map_anywhere(std::size_t bytes) {
  void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return start == MAP_FAILED ? nullptr : static_cast<char*>(start);
}

// The kernel starts a mapping at any page, so an aligned one is cut from one larger by the
// alignment, its ends given back. Nothing where the larger one does not fit, or where the
// kernel will not give an end back: then no part of it is kept.
char* map_aligned(std::size_t bytes, std::size_t alignment) {
  if (bytes > SIZE_MAX - alignment) return nullptr;
  std::size_t wider_bytes = bytes + alignment;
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
void touch_each_page(void* start, std::size_t bytes, std::size_t page_bytes) {
  auto* page = static_cast<volatile char*>(start);
  for (std::size_t offset = 0; offset < bytes; offset += page_bytes) page[offset] = 0;
}

}  // namespace

void* map_memory(std::size_t bytes, std::size_t alignment) {
  if (alignment != 0) {
    if (char* start = map_aligned(bytes, alignment)) return start;
  }
  return map_anywhere(bytes);
}

void unmap_memory(void* start, std::size_t bytes) { (void)munmap(start, bytes); }

void ask_for_pages(void* start, std::size_t bytes, PageSize size) {
#if defined(MADV_HUGEPAGE)
  (void)madvise(start, bytes, size == PageSize::kHuge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
  (void)start;
  (void)bytes;
  (void)size;
#endif
}

// MADV_POPULATE_WRITE came with Linux 5.14; older kernels refuse it as an unknown advice
// (EINVAL), and their pages are touched instead. It gives up for a while when a signal comes or
// a resource is busy, and is tried again then, a few times: a kernel still busy after that is
// taken at its word, as memory that cannot be had, like ENOMEM or any other error (under a
// cgroup's limit, or where the kernel overcommitted).
bool fault_in(void* start, std::size_t bytes, std::size_t page_bytes) {
#if defined(MADV_POPULATE_WRITE)
  constexpr int kTries = 8;
  for (int tries = 0; tries < kTries; ++tries) {
    if (madvise(start, bytes, MADV_POPULATE_WRITE) == 0) return true;
    if (errno == EINVAL) break;
    if (errno != EAGAIN && errno != EINTR) return false;
  }
  if (errno != EINVAL) return false;  // still busy after every try
#endif
  touch_each_page(start, bytes, page_bytes);
  return true;
}

}  // namespace storage
