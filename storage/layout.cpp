// SPDX-License-Identifier: MIT
// The plan of a storage, found a run of arrays at a time rather than an array at a time, so
// that the plan of the largest matrix comes at once.
#include "storage/layout.hpp"

#include <algorithm>
#include <limits>

namespace storage {
namespace {

// The chunks of a plan as it is made: the one still open to arrays, and those closed before it.
class Planner {
 public:
  explicit Planner(std::uint64_t step) : step_(step) {}

  void take(const ArrayRun& arrays) {
    std::uint64_t room = room_of(arrays.bytes);
    if (arrays.count == 0 || room == 0) {
      plan_.runs.push_back({0, 0, arrays.count, 1, 0});
      return;
    }
    if (room > kChunkBytes) {
      close();
      plan_.runs.push_back({made_, 0, 1, 1, room});
      add(arrays.count, round_up(arrays.bytes, step_));
      return;
    }
    // As many as the open chunk still holds, or a new chunk's worth where it holds none; then
    // full chunks of them, and the rest in the last, which stays open for the arrays after.
    std::uint64_t per_chunk = kChunkBytes / room;
    std::uint64_t start = round_up(open_, alignment_of(arrays.bytes));
    std::uint64_t first =
        start < kChunkBytes ? std::min(arrays.count, (kChunkBytes - start) / room) : 0;
    if (first == 0) {
      close();
      start = 0;
      first = std::min(arrays.count, per_chunk);
    }
    plan_.runs.push_back({made_, start, first, per_chunk, room});
    open_ = start + first * room;
    std::uint64_t left = arrays.count - first;
    if (left == 0) return;
    close();
    std::uint64_t chunks = (left + per_chunk - 1) / per_chunk;
    add(chunks - 1, round_up(per_chunk * room, step_));
    open_ = (left - (chunks - 1) * per_chunk) * room;
  }

  Plan finish() {
    close();
    return std::move(plan_);
  }

 private:
  void close() {
    add(1, round_up(open_, step_));
    open_ = 0;
  }
  // Mappings of the same size one after another make one run.
  void add(std::uint64_t count, std::uint64_t bytes) {
    if (count == 0 || bytes == 0) return;
    std::vector<MappingRun>& mappings = plan_.mappings;
    if (!mappings.empty() && mappings.back().bytes == bytes) {
      mappings.back().count += count;
    } else {
      mappings.push_back({count, bytes});
    }
    made_ += count;
  }

  std::uint64_t step_;
  std::uint64_t open_ = 0;  // bytes carved from the open chunk; 0 where none is open
  std::uint64_t made_ = 0;  // mappings closed so far: the open one's index
  Plan plan_;
};

}  // namespace

Plan plan_storage(std::span<const ArrayRun> arrays, std::uint64_t step) {
  Planner planner(step);
  for (const ArrayRun& run : arrays) planner.take(run);
  return planner.finish();
}

std::uint64_t total_bytes(std::span<const MappingRun> mappings) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total = 0;
  for (const MappingRun& run : mappings) {
    if (run.count > (kMost - total) / run.bytes) return kMost;
    total += run.count * run.bytes;
  }
  return total;
}

}  // namespace storage
