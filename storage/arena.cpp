// SPDX-License-Identifier: MIT
// The arena: its mappings made at once, its arrays carved in order, its frames faulted in as
// the arrays reach them.
#include "storage/arena.hpp"

#include <chrono>
#include <cstdint>
#include <new>

#include "storage/mapping.hpp"

namespace storage {

Arena::Arena(std::span<const ArrayRun> arrays)
    : arrays_(arrays.begin(), arrays.end()), frame_bytes_(huge_page_bytes()) {
  try {
    map(plan_mappings(arrays, mapping_step()));
  } catch (...) {
    for (Mapping& mapping : mappings_) give_back(mapping);
    throw;
  }
}

Arena::~Arena() {
  for (Mapping& mapping : mappings_) give_back(mapping);
}

// A mapping of at least one huge page starts on one, and is marked for them before anything
// touches it: the kernel can back a frame with a huge page only when the frame is whole and
// untouched.
void Arena::map(const std::vector<MappingRun>& plan) {
  for (const MappingRun& run : plan) {
    if (run.bytes > SIZE_MAX) throw std::bad_alloc();
    auto bytes = static_cast<std::size_t>(run.bytes);
    bool huge = frame_bytes_ > 0 && bytes >= frame_bytes_;
    auto alignment = static_cast<std::size_t>(huge ? frame_bytes_ : mapping_step());
    for (std::uint64_t made = 0; made < run.count; ++made) {
      // Noted before it is mapped, so that a failure further on gives it back too.
      Mapping& mapping = mappings_.emplace_back(Mapping{nullptr, bytes});
      mapping.start = static_cast<char*>(map_memory(bytes, alignment));
      if (mapping.start == nullptr) throw std::bad_alloc();
      mapping.whole_frames =
          huge && reinterpret_cast<std::uintptr_t>(mapping.start) % frame_bytes_ == 0;
      if (mapping.whole_frames) ask_for_pages(mapping.start, bytes, PageSize::kHuge);
    }
  }
}

void Arena::give_back(Mapping& mapping) {
  if (mapping.start != nullptr) unmap_memory(mapping.start, mapping.bytes);
  mapping.start = nullptr;
}

Arena::Mapping& Arena::next_mapping() {
  if (opened_ == mappings_.size()) throw std::bad_alloc();
  return mappings_[opened_++];
}

void Arena::follow_plan(std::size_t bytes) {
  while (run_ < arrays_.size() && taken_in_run_ == arrays_[run_].count) {
    ++run_;
    taken_in_run_ = 0;
  }
  if (run_ == arrays_.size() || arrays_[run_].bytes != bytes) throw std::bad_alloc();
  ++taken_in_run_;
}

// The same rule as plan_mappings(), array by array.
void* Arena::take(std::size_t bytes) {
  follow_plan(bytes);
  std::uint64_t room = room_of(bytes);
  if (room == 0) return nullptr;
  std::uint64_t start =
      opened_ > 0 ? round_up(mappings_[opened_ - 1].carved, alignment_of(bytes)) : 0;
  bool fits_open = opened_ > 0 && !open_closed_ && start + room <= kChunkBytes;
  Mapping& mapping = fits_open ? mappings_[opened_ - 1] : next_mapping();
  if (!fits_open) start = 0;
  open_closed_ = room > kChunkBytes;
  char* array = mapping.start + start;
  mapping.carved = open_closed_ ? mapping.bytes : static_cast<std::size_t>(start + room);
  ++mapping.arrays;
  fault_in_to(mapping, static_cast<std::size_t>(array - mapping.start) + bytes);
  return array;
}

// Arrays go back in the order they came, so the search starts where the last one ended.
void Arena::release(const void* array) {
  if (array == nullptr) return;
  auto at = reinterpret_cast<std::uintptr_t>(array);
  for (std::size_t looked = 0; looked < mappings_.size(); ++looked) {
    std::size_t index = (released_from_ + looked) % mappings_.size();
    Mapping& mapping = mappings_[index];
    auto start = reinterpret_cast<std::uintptr_t>(mapping.start);
    if (mapping.start == nullptr || at < start || at - start >= mapping.bytes) continue;
    released_from_ = index;
    if (--mapping.arrays == 0) give_back(mapping);
    return;
  }
}

// Frames past the last whole one, and mappings without whole frames, are left to fault in as
// they are first written, in small pages.
void Arena::fault_in_to(Mapping& mapping, std::size_t end) {
  if (!mapping.whole_frames) return;
  auto frame = static_cast<std::size_t>(frame_bytes_);
  std::size_t whole = mapping.bytes / frame * frame;
  for (; mapping.faulted < end && mapping.faulted < whole; mapping.faulted += frame) {
    fault_in_frame(mapping.start + mapping.faulted);
  }
}

void Arena::fault_in_frame(char* frame) {
  using Clock = std::chrono::steady_clock;
  auto bytes = static_cast<std::size_t>(frame_bytes_);
  PageSize pages = next_pages(faults_);
  if (pages == PageSize::kSmall) ask_for_pages(frame, bytes, PageSize::kSmall);
  Clock::time_point start = Clock::now();
  if (!fault_in(frame, bytes)) throw std::bad_alloc();
  auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
  faults_ = after_fault(faults_, pages, static_cast<std::uint64_t>(took.count()));
}

}  // namespace storage
