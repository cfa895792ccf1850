// SPDX-License-Identifier: MIT
// The heap's cost of a block as glibc's malloc hands it out, on the system's own page size.
#include <unistd.h>

#include <algorithm>
#include <cstddef>

#include "matrix/heap_block.hpp"

namespace matrix {
namespace {

std::uint64_t round_up(std::uint64_t bytes, std::uint64_t step) {
  return (bytes + step - 1) / step * step;
}

// Pages may be 4 KiB, 16 KiB or 64 KiB, as the kernel was built; where the system will not
// say, the largest of them keeps the estimate on the safe side.
std::uint64_t page_size() {
  static const std::uint64_t size = [] {
    long reported = sysconf(_SC_PAGESIZE);
    return reported > 0 ? static_cast<std::uint64_t>(reported) : std::uint64_t{64} * 1024;
  }();
  return size;
}

}  // namespace

// A chunk is the block and a size_t header, in 16-byte steps, and at least four size_t. glibc
// maps a chunk of 128 KiB or more on its own (the least its threshold ever is): whole pages,
// with up to 16 bytes more in them. The decision goes by the chunk, not the block asked for,
// so blocks a few bytes short of 128 KiB are mapped too. Where glibc has raised its threshold
// and serves such a block from the heap, it takes its chunk alone, which is less.
std::uint64_t heap_block_bytes(std::uint64_t bytes) {
  constexpr std::uint64_t kHeader = sizeof(std::size_t);
  constexpr std::uint64_t kStep = 16;
  constexpr std::uint64_t kSmallest = 4 * sizeof(std::size_t);
  constexpr std::uint64_t kMappedFrom = std::uint64_t{128} * 1024;
  std::uint64_t chunk = std::max(kSmallest, round_up(bytes + kHeader, kStep));
  if (chunk < kMappedFrom) return chunk;
  return round_up(chunk + kStep, page_size());
}

}  // namespace matrix
