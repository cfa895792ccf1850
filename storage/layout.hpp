// SPDX-License-Identifier: MIT
// Where a run of arrays is carved from: mappings of a chunk's size at most, each array aligned
// as its size asks, and an array larger than a chunk in a mapping of its own. One rule serves
// both the cost of the storage before it is made and the arena that makes it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace storage {

// Arrays are carved from mappings of this size at most, which a 32-bit address space with
// holes still finds room for, and which needs few calls for the largest matrix; an array
// larger than this gets a mapping of its own.
inline constexpr std::uint64_t kChunkBytes = std::uint64_t{64} * 1024 * 1024;
// An array of a cache line or more starts on a cache line, so that its first and last lines
// are its own; a smaller one on 16 bytes, as malloc's blocks do, the most a vector register of
// SSE or NEON asks, so that a tall matrix of short rows is not mostly padding.
inline constexpr std::uint64_t kCacheLine = 64;
inline constexpr std::uint64_t kSmallArrayAlignment = 16;

// `count` arrays of `bytes` each, taken one after another.
struct ArrayRun {
  std::uint64_t count;
  std::uint64_t bytes;
};

// `count` mappings of `bytes` each, made one after another.
struct MappingRun {
  std::uint64_t count;
  std::uint64_t bytes;
  bool operator==(const MappingRun&) const = default;
};

// `bytes` rounded up to a whole number of `step`s.
inline std::uint64_t round_up(std::uint64_t bytes, std::uint64_t step) {
  return (bytes + step - 1) / step * step;
}

// Where an array of `bytes` starts: a multiple of this.
inline std::uint64_t alignment_of(std::uint64_t bytes) {
  return bytes >= kCacheLine ? kCacheLine : kSmallArrayAlignment;
}

// The room an array takes in a chunk: its bytes up to its alignment, so that arrays of the
// same size one after another each start aligned. An array of no bytes takes none.
inline std::uint64_t room_of(std::uint64_t bytes) { return round_up(bytes, alignment_of(bytes)); }

// The mappings that `arrays`, taken in order, are carved from, where the system maps memory
// in steps of `step` bytes (a power of two that divides kChunkBytes). Arrays are carved one
// after another from the open chunk, each at the next multiple of its alignment, while they
// fit in kChunkBytes; one that does not opens the next. An array larger than a chunk closes
// the open one and is mapped on its own. Each mapping takes the room it holds, rounded up to
// `step`. Each array's bytes must be below 2^62.
std::vector<MappingRun> plan_mappings(std::span<const ArrayRun> arrays, std::uint64_t step);

// The bytes of all `mappings`, or UINT64_MAX where they pass it.
std::uint64_t total_bytes(std::span<const MappingRun> mappings);

}  // namespace storage
