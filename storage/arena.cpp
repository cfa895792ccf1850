// SPDX-License-Identifier: MIT
// The arena: its mappings made at once, its arrays placed by the plan, its frames faulted in as
// the arrays reach them.
#include "storage/arena.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "storage/mapping.hpp"

namespace storage {
namespace {

// A request outside the plan is a fault of the program, not a lack of memory: whatever the
// build, it stops the program with the fault named, rather than pass for a refusal.
[[noreturn]] void broken_contract(const char* fault) {
  (void)std::fprintf(stderr, "matrix-report: internal error: %s\n", fault);
  std::abort();
}

std::size_t frame_bytes_of(std::uint64_t huge_page_bytes) {
  bool usable = usable_huge_page_bytes(huge_page_bytes, mapping_step());
  return usable ? static_cast<std::size_t>(huge_page_bytes) : 0;
}

}  // namespace

Arena::Arena(std::span<const ArrayRun> arrays, std::uint64_t huge_page_bytes, FrameOps ops)
    : arrays_(arrays.begin(), arrays.end()),
      plan_(plan_storage(arrays, mapping_step())),
      frame_bytes_(frame_bytes_of(huge_page_bytes)),
      faults_(frame_bytes_, std::move(ops)) {
  try {
    map(plan_.mappings);
  } catch (...) {
    give_back();
    throw;
  }
}

Arena::~Arena() { give_back(); }

// A mapping of at least one huge page starts on one, so that its frames can be huge pages.
void Arena::map(const std::vector<MappingRun>& mappings) {
  for (const MappingRun& run : mappings) {
    if (run.bytes > SIZE_MAX) throw std::bad_alloc();
    auto bytes = static_cast<std::size_t>(run.bytes);
    bool huge = frame_bytes_ > 0 && bytes >= frame_bytes_;
    std::size_t alignment = huge ? frame_bytes_ : static_cast<std::size_t>(mapping_step());
    for (std::uint64_t made = 0; made < run.count; ++made) {
      // Noted before it is mapped, so that a failure further on gives it back too.
      Mapping& mapping = mappings_.emplace_back();
      mapping.bytes = bytes;
      mapping.start = static_cast<char*>(map_memory(bytes, alignment));
      if (mapping.start == nullptr) throw std::bad_alloc();
      if (huge && reinterpret_cast<std::uintptr_t>(mapping.start) % frame_bytes_ == 0) {
        mapping.frames = {mapping.start, bytes / frame_bytes_ * frame_bytes_};
        faults_.mark_for_huge_pages(mapping.start, bytes);
      }
    }
  }
}

void Arena::give_back() {
  for (const Mapping& mapping : mappings_) {
    if (mapping.start != nullptr) unmap_memory(mapping.start, mapping.bytes);
  }
}

void* Arena::take(std::size_t bytes) {
  while (run_ < arrays_.size() && taken_ == arrays_[run_].count) {
    ++run_;
    taken_ = 0;
  }
  if (run_ == arrays_.size() || arrays_[run_].bytes != bytes) {
    broken_contract("the storage was asked for an array that is not its plan's next");
  }
  const RunPlace& run = plan_.runs[run_];
  std::uint64_t index = taken_++;
  if (run.room == 0) return nullptr;
  ArrayPlace place = place_of(run, index);
  if (place.mapping >= mappings_.size() || place.offset + bytes > mappings_[place.mapping].bytes) {
    broken_contract("the storage's plan places an array outside its mappings");
  }
  Mapping& mapping = mappings_[place.mapping];
  auto end = static_cast<std::size_t>(place.offset) + bytes;
  if (!faults_.reach(mapping.frames, end)) throw std::bad_alloc();
  return mapping.start + place.offset;
}

}  // namespace storage
