// SPDX-License-Identifier: MIT
// Where a run of arrays is carved from: mappings of a chunk's size at most, each array aligned
// as its size asks, and an array larger than a chunk in a mapping of its own. One plan gives
// both the cost of the storage before it is made and the place of every array in it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace storage {

// Arrays are carved from mappings of this size at most, which a 32-bit address space with
// holes still finds room for, and which needs few calls for the largest matrix; an array
// larger than this gets a mapping of its own (bench/README.md, kChunkBytes).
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
  bool operator==(const ArrayRun&) const = default;
};

// `count` mappings of `bytes` each, made one after another.
struct MappingRun {
  std::uint64_t count;
  std::uint64_t bytes;
  bool operator==(const MappingRun&) const = default;
};

// Where the arrays of one run go: the first `first_count` one after another from
// `first_offset` in mapping `first_mapping`, then `per_mapping` from the start of each mapping
// after it; each takes `room` bytes. Arrays of no bytes take no room and have no place.
struct RunPlace {
  std::uint64_t first_mapping;
  std::uint64_t first_offset;
  std::uint64_t first_count;
  std::uint64_t per_mapping;
  std::uint64_t room;
  bool operator==(const RunPlace&) const = default;
};

// An array's place: its mapping, counted from 0 in the order they are made, and its offset.
struct ArrayPlace {
  std::uint64_t mapping;
  std::uint64_t offset;
  bool operator==(const ArrayPlace&) const = default;
};

struct Plan {
  std::vector<MappingRun> mappings;  // the mappings, in runs of the same size
  std::vector<RunPlace> runs;        // one for each run of arrays, in order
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

// The plan of `arrays`, taken in order, where the system maps memory in steps of `step` bytes
// (a power of two that divides kChunkBytes). Arrays are carved one after another from the open
// chunk, each at the next multiple of its alignment, while they fit in kChunkBytes; one that
// does not opens the next. An array larger than a chunk closes the open one and is mapped on
// its own. Each mapping takes the room it holds, rounded up to `step`. Found a run at a time,
// so that the plan of the largest matrix comes at once. Each array's bytes must be below 2^62.
Plan plan_storage(std::span<const ArrayRun> arrays, std::uint64_t step);

// Where array `index` of a run placed at `run` goes; `run.room` must not be 0.
inline ArrayPlace place_of(const RunPlace& run, std::uint64_t index) {
  if (index < run.first_count) return {run.first_mapping, run.first_offset + index * run.room};
  std::uint64_t after_first = index - run.first_count;
  return {run.first_mapping + 1 + after_first / run.per_mapping,
          after_first % run.per_mapping * run.room};
}

// The bytes of all `mappings`, or UINT64_MAX where they pass it.
std::uint64_t total_bytes(std::span<const MappingRun> mappings);

}  // namespace storage
