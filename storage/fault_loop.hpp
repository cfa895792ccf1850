// SPDX-License-Identifier: MIT
// The loop that faults the storage in, a frame (a huge page's bytes) at a time, each frame in
// the pages that the rule of huge_pages.hpp chooses from what the frames before it took. What
// it needs of the machine, a clock and the kernel's page operations, it is given, so that a
// test can give it fakes and replay any timing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "storage/huge_pages.hpp"
#include "storage/mapping.hpp"

namespace storage {

// What the loop asks of the machine.
struct FrameOps {
  std::function<std::uint64_t()> now;  // a steady clock, in nanoseconds
  std::function<void(char* start, std::size_t bytes, PageSize size)> ask_for_pages;
  std::function<bool(char* start, std::size_t bytes)> fault_in;  // false: cannot be had
};

// The steady clock and this system's page operations (mapping.hpp), for pages of `page_bytes`.
FrameOps system_frame_ops(std::size_t page_bytes);

// A run of whole frames that starts on a frame's boundary, faulted in from its start as the
// arrays carved from it reach further.
struct FrameRange {
  char* start = nullptr;
  std::size_t bytes = 0;    // whole frames only
  std::size_t faulted = 0;  // bytes faulted in from the start
};

class FaultLoop {
 public:
  FaultLoop(std::size_t frame_bytes, FrameOps ops);

  // Marks a new mapping for huge pages, before anything touches it: the kernel can back a
  // frame with a huge page only when the frame is whole and untouched.
  void mark_for_huge_pages(char* start, std::size_t bytes);

  // Faults in each frame of `range` that starts below `end` and is not in yet, in order, each
  // once: small pages are asked for first where the rule chooses them, and each frame is timed.
  // Returns false, having stopped there, where a frame cannot be had.
  bool fault_in_up_to(FrameRange& range, std::size_t end);

 private:
  bool fault_in_frame(char* frame);

  std::size_t frame_bytes_;
  FrameOps ops_;
  FaultHistory history_;
};

}  // namespace storage
