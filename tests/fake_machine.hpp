// SPDX-License-Identifier: MIT
// A fake machine for the storage's fault loop and arena: a clock that the faults move on by what
// each frame costs, and a record of every mark and fault, so that a test replays any timing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "storage/fault_loop.hpp"

namespace fake {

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

}  // namespace fake
