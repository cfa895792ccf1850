// SPDX-License-Identifier: MIT
// Fake machines: the process's own with its memory limit and output replaced, for the dialogue;
// and for the storage's fault loop and arena, a clock that the faults move on by what each frame
// costs, and a record of every mark and fault, so that a test replays any timing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "machine/machine.hpp"
#include "storage/arena.hpp"
#include "storage/fault_loop.hpp"

namespace fake {

// The process's machine, but with `memory_limit` and `ready_output` in place of its own.
inline machine::Machine machine_with(std::function<std::uint64_t()> memory_limit,
                                     std::function<std::size_t(std::uint64_t)> ready_output) {
  machine::Machine machine = machine::process_machine();
  machine.memory_limit = std::move(memory_limit);
  machine.ready_output = std::move(ready_output);
  return machine;
}

// The process's machine, with no memory limit and blocks of `block_bytes`.
inline machine::Machine machine_with_blocks(std::size_t block_bytes) {
  return machine_with([] { return UINT64_MAX; },
                      [block_bytes](std::uint64_t) { return block_bytes; });
}

inline constexpr std::uint64_t kMs = 1000000;  // nanoseconds

// The machine as the fault loop sees it: a clock that each fault moves on by what the frame
// costs, a frame of small pages kMs and the n-th fault in huge pages as `huge_ns` says; and a
// record of every mark and fault. The fault after the first `fails_at` fails.
class FakeMachine {
 public:
  struct Mark {
    char* start;
    std::size_t bytes;
    storage::PageSize size;
    bool operator==(const Mark&) const = default;
  };

  explicit FakeMachine(std::function<std::uint64_t(std::size_t fault)> huge_ns,
                       std::size_t fails_at = SIZE_MAX)
      : huge_ns_(std::move(huge_ns)), fails_at_(fails_at) {}

  storage::FrameOps ops() {
    return {[this] { return now_; },
            [this](char* start, std::size_t bytes, storage::PageSize size) {
              marks.push_back({start, bytes, size});
            },
            [this](char* start, std::size_t) {
              bool small = !marks.empty() && marks.back().start == start &&
                           marks.back().size == storage::PageSize::kSmall;
              now_ += small ? kMs : huge_ns_(faulted.size());
              if (faulted.size() == fails_at_) return false;
              faulted.push_back(start);
              return true;
            }};
  }

  // The frames marked for small pages, as offsets in frames from `base`.
  std::vector<std::size_t> small_frames(const char* base, std::size_t frame) const {
    std::vector<std::size_t> frames;
    for (const Mark& mark : marks) {
      if (mark.size == storage::PageSize::kSmall) {
        frames.push_back(static_cast<std::size_t>(mark.start - base) / frame);
      }
    }
    return frames;
  }

  std::vector<Mark> marks;
  std::vector<char*> faulted;

 private:
  std::function<std::uint64_t(std::size_t)> huge_ns_;
  std::size_t fails_at_;
  std::uint64_t now_ = 0;
};

// The process's pages, but with frames of `huge_page_bytes` faulted in through `ops`.
inline storage::Pages pages_with(std::uint64_t huge_page_bytes, storage::FrameOps ops) {
  return {machine::process_machine().pages.mapping_step, huge_page_bytes, std::move(ops)};
}

// Takes each array of `arrays` from `arena`, in the plan's order, and hands it to `visit` with
// its bytes.
template <typename Visit>
void each_array(storage::Arena& arena, std::span<const storage::ArrayRun> arrays, Visit visit) {
  for (std::size_t run = 0; run < arrays.size(); ++run) {
    for (std::uint64_t index = 0; index < arrays[run].count; ++index) {
      visit(arena.array<char>(run, index), arrays[run].bytes);
    }
  }
}

}  // namespace fake
