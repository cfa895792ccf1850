// SPDX-License-Identifier: MIT
// Faulting the storage in, frame by frame, timed.
#include "storage/fault_loop.hpp"

#include <chrono>
#include <utility>

namespace storage {

FrameOps system_frame_ops(std::size_t page_bytes) {
  return {
      [] {
        auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
      },
      [](char* start, std::size_t bytes, PageSize size) { ask_for_pages(start, bytes, size); },
      [page_bytes](char* start, std::size_t bytes) { return fault_in(start, bytes, page_bytes); }};
}

FaultLoop::FaultLoop(std::size_t frame_bytes, FrameOps ops)
    : frame_bytes_(frame_bytes), ops_(std::move(ops)) {}

void FaultLoop::mark_for_huge_pages(char* start, std::size_t bytes) {
  ops_.ask_for_pages(start, bytes, PageSize::kHuge);
}

bool FaultLoop::fault_in_up_to(FrameRange& range, std::size_t end) {
  for (; range.faulted < end && range.faulted < range.bytes; range.faulted += frame_bytes_) {
    if (!fault_in_frame(range.start + range.faulted)) return false;
  }
  return true;
}

// The frame is marked for small pages before its first touch, which is what decides them; a
// huge page needs no mark of its own, since its mapping was marked for them when it was made.
bool FaultLoop::fault_in_frame(char* frame) {
  PageSize pages = next_pages(history_);
  if (pages == PageSize::kSmall) ops_.ask_for_pages(frame, frame_bytes_, PageSize::kSmall);
  std::uint64_t start = ops_.now();
  if (!ops_.fault_in(frame, frame_bytes_)) return false;
  history_ = after_fault(history_, pages, ops_.now() - start);
  return true;
}

}  // namespace storage
