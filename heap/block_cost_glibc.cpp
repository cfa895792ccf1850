// SPDX-License-Identifier: MIT
// The heap as glibc's malloc keeps it, on Linux: what a block costs, and huge pages for a large
// matrix's storage.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
// MADV_COLLAPSE, which the kernel's header has where glibc's may not yet.
#include <linux/mman.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>

#include "matrix/heap.hpp"

namespace matrix {
namespace {

// Storage below a few huge pages (2 MiB each on x86-64 and on Arm with 4 KiB pages) is not
// worth the call that asks for them.
constexpr std::uint64_t kWorthHugePages = std::uint64_t{8} * 1024 * 1024;
// The rows may sit a little apart: each block has a header, and the range ends at a page.
constexpr std::uint64_t kMostBesideTheStorage = std::uint64_t{1024} * 1024;

// The size of the huge pages that can back anonymous memory, as the kernel reports it; 0 where
// it has none. Read without C's streams, whose buffer freed now would sit above the rows in the
// heap and keep it from shrinking once they are released.
std::uint64_t huge_page_size() {
  static const std::uint64_t size = [] {
    std::uint64_t bytes = 0;
    int fd = open("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char text[32];
    ssize_t length = read(fd, text, sizeof text);
    (void)close(fd);
    if (length > 0) std::from_chars(text, text + length, bytes);
    return bytes;
  }();
  return size;
}

}  // namespace

// A chunk is the block and a size_t header, in 16-byte steps, and at least four size_t. glibc
// maps a chunk of 128 KiB or more on its own, unless its threshold for that has been raised
// (128 KiB is the least it starts from): whole pages, with up to 16 bytes more in them. The
// decision goes by the chunk, not the block asked for, so blocks a few bytes short of 128 KiB
// are mapped too. Where glibc serves such a block from the heap, it takes its chunk alone,
// which is less.
std::uint64_t heap_block_bytes(std::uint64_t bytes, std::uint64_t page_size) {
  constexpr std::uint64_t kHeader = sizeof(std::size_t);
  constexpr std::uint64_t kStep = 16;
  constexpr std::uint64_t kSmallest = 4 * sizeof(std::size_t);
  constexpr std::uint64_t kMappedFrom = std::uint64_t{128} * 1024;
  std::uint64_t chunk = std::max(kSmallest, round_up(bytes + kHeader, kStep));
  if (chunk < kMappedFrom) return chunk;
  return round_up(chunk + kStep, page_size);
}

// Pages may be 4 KiB, 16 KiB or 64 KiB, as the kernel was built; where the system will not
// say, the largest of them keeps the estimate on the safe side.
std::uint64_t system_page_size() {
  static const std::uint64_t size = [] {
    long reported = sysconf(_SC_PAGESIZE);
    return reported > 0 ? static_cast<std::uint64_t>(reported) : std::uint64_t{64} * 1024;
  }();
  return size;
}

// Faulting in a large matrix's storage a page at a time costs about as much as all that the
// program then does with it: for every page the kernel takes a fault, clears the page and
// charges it to the process, where one fault serves a whole huge page. The storage cannot be
// marked for huge pages before anything touches it: malloc writes a header at the start of
// every block as it hands it out, so the pages holding them are in use, and the kernel would
// fault in the rest of their huge-page ranges a small page at a time. So the allocated
// storage is collapsed into huge pages before it is written. glibc could be made to grow its
// heap once, and the new range marked before use, but the settings that take cannot be put
// back: any of them switches off for good its mapping threshold's growth with the program's
// blocks. Before Linux 6.1 the kernel refuses the request, and where its huge pages are off
// it changes nothing.
HugePages::HugePages(void* begin, void* end, std::uint64_t storage_bytes)
    : next_(static_cast<char*>(begin)), end_(next_), huge_page_(0) {
  auto* last = static_cast<char*>(end);
  if (storage_bytes < kWorthHugePages || last <= next_ ||
      static_cast<std::uint64_t>(last - next_) > storage_bytes + kMostBesideTheStorage) {
    return;
  }
  huge_page_ = huge_page_size();
  if (huge_page_ == 0) return;
  auto first = reinterpret_cast<std::uintptr_t>(next_);
  auto whole = static_cast<std::uintptr_t>(round_up(first, huge_page_)) - first;
  std::uintptr_t span = static_cast<std::uintptr_t>(last - next_);
  if (whole >= span) return;
  next_ += whole;
  end_ = next_ + (span - whole) / huge_page_ * huge_page_;
}

// One huge page a call, just before its rows are written: the kernel gives up a call at the
// first range it cannot collapse (one whose pages a forked process shares with its parent, or
// one that nothing has touched yet, as inside a row of more than a huge page), and the page it
// has just cleared is still in the cache when the rows are zeroed.
void HugePages::back_until(const void* until) {
  while (next_ < end_ && next_ < static_cast<const char*>(until)) {
    (void)madvise(next_, static_cast<std::size_t>(huge_page_), MADV_COLLAPSE);
    next_ += huge_page_;
  }
}

}  // namespace matrix
