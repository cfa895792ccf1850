// SPDX-License-Identifier: MIT
// What glibc's malloc takes for a block, under its defaults or the settings the user gave it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>

#include "heap/block_cost.hpp"
#include "heap/glibc_settings.hpp"

namespace heap {
namespace {

// glibc's defaults: chunks from this size on are mapped on their own, and its threshold for
// that only ever rises from here; the heap grows by what is asked and this much more.
constexpr std::uint64_t kDefaultMappedFrom = std::uint64_t{128} * 1024;
constexpr std::uint64_t kDefaultTopPad = std::uint64_t{128} * 1024;

// The size of the kernel's huge pages, as it reports them for anonymous memory; where it will
// not say, 2 MiB, their size on x86-64 and on Arm with 4 KiB pages. Read only where the user's
// settings ask glibc for huge pages.
std::uint64_t huge_page_size() {
  static const std::uint64_t size = [] {
    std::uint64_t bytes = std::uint64_t{2} * 1024 * 1024;
    int fd = open("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char text[32];
    ssize_t length = read(fd, text, sizeof text);
    (void)close(fd);
    std::uint64_t reported = 0;
    if (length > 0) std::from_chars(text, text + length, reported);
    return reported > 0 ? reported : bytes;
  }();
  return size;
}

}  // namespace

// A chunk is the block and a size_t header, in 16-byte steps, and at least four size_t. glibc
// maps a chunk on its own from its threshold: 128 KiB, the least it starts from, or lower
// where the user set it so. A mapped chunk takes whole pages, with up to 16 bytes of alignment
// and a header more in them (measured on i686, where the alignment is twice the header's
// pair), or whole huge pages where the user asked for blocks in the kernel's pool of them. The
// decision goes by the chunk, not the block asked for, so blocks a few bytes short of the
// threshold are mapped too. Where glibc serves a larger block from the heap, as after its
// threshold has risen, it takes its chunk alone, which is less.
std::uint64_t block_bytes(std::uint64_t bytes, std::uint64_t page_size) {
  constexpr std::uint64_t kHeader = sizeof(std::size_t);
  constexpr std::uint64_t kStep = 16;
  constexpr std::uint64_t kSmallest = 4 * sizeof(std::size_t);
  const GlibcSettings& settings = glibc_settings();
  std::uint64_t mapped_from =
      std::min(kDefaultMappedFrom, settings.mmap_threshold.value_or(kDefaultMappedFrom));
  std::uint64_t chunk = std::max(kSmallest, round_up(bytes + kHeader, kStep));
  if (chunk < mapped_from) return chunk;
  std::uint64_t mapped = round_up(chunk + kStep + kHeader, page_size);
  return settings.hugetlb == 2 ? round_up(mapped, huge_page_size()) : mapped;
}

// The user's padding, past what the default leaves that the estimates cover; and where glibc
// aligns the heap's growth to huge pages, one more huge page.
std::uint64_t growth_slack() {
  const GlibcSettings& settings = glibc_settings();
  std::uint64_t pad = settings.top_pad.value_or(kDefaultTopPad);
  std::uint64_t slack = pad > kDefaultTopPad ? pad - kDefaultTopPad : 0;
  if (settings.hugetlb != 0) slack += huge_page_size();
  return slack;
}

}  // namespace heap
