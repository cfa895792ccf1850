// SPDX-License-Identifier: MIT
// The arena: its mappings made at once, its arrays placed by the plan, its frames faulted in as
// the arrays reach them.
#include "storage/arena.hpp"

#include <cstdint>
#include <new>

#include "contract/contract.hpp"
#include "storage/huge_pages.hpp"
#include "storage/mapping.hpp"

namespace storage {
namespace {

std::size_t frame_bytes_of(const Pages& pages) {
  bool usable = usable_huge_page_bytes(pages.huge_page_bytes, pages.mapping_step);
  return usable ? static_cast<std::size_t>(pages.huge_page_bytes) : 0;
}

}  // namespace

Arena::Arena(std::span<const ArrayRun> arrays, const Pages& pages)
    : arrays_(arrays.begin(), arrays.end()),
      plan_(plan_storage(arrays, pages.mapping_step)),
      frame_bytes_(frame_bytes_of(pages)),
      faults_(frame_bytes_, pages.frame_ops) {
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
    for (std::uint64_t made = 0; made < run.count; ++made) {
      // Noted before it is mapped, so that a failure further on gives it back too.
      Mapping& mapping = mappings_.emplace_back();
      mapping.bytes = bytes;
      mapping.start = static_cast<char*>(map_memory(bytes, huge ? frame_bytes_ : 0));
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

void* Arena::place_array(std::size_t run, std::uint64_t index) {
  if (run >= arrays_.size() || index >= arrays_[run].count) {
    contract::broken("the storage was asked for an array that its plan does not hold");
  }
  const RunPlace& place_of_run = plan_.runs[run];
  if (place_of_run.room == 0) return nullptr;
  ArrayPlace place = place_of(place_of_run, index);
  std::uint64_t bytes = arrays_[run].bytes;
  if (place.mapping >= mappings_.size() || place.offset + bytes > mappings_[place.mapping].bytes) {
    contract::broken("the storage's plan places an array outside its mappings");
  }
  Mapping& mapping = mappings_[place.mapping];
  auto end = static_cast<std::size_t>(place.offset + bytes);
  if (!faults_.fault_in_up_to(mapping.frames, end)) throw std::bad_alloc();
  return mapping.start + place.offset;
}

}  // namespace storage
