// SPDX-License-Identifier: MIT
// The matrix's own memory: an arena that maps all its storage when it is made, hands out the
// arrays of its plan one after another, faults in the whole frames each reaches before handing
// it out, and gives all of it back when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/fault_loop.hpp"
#include "storage/layout.hpp"

namespace storage {

class Arena {
 public:
  // Maps the storage of `arrays`, as plan_storage() lays it out, before any of it is touched,
  // its frames `huge_page_bytes` long where that size is usable (usable_huge_page_bytes()), and
  // faulted in through `ops`. Throws std::bad_alloc where a mapping cannot be had, having
  // given back what it mapped.
  explicit Arena(std::span<const ArrayRun> arrays,
                 std::uint64_t huge_page_bytes = storage::huge_page_bytes(),
                 FrameOps ops = system_frame_ops());
  // Gives back every mapping.
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // The plan's next array, which must be `bytes` long: aligned as alignment_of() says, its
  // contents unspecified; nullptr for an array of no bytes. The whole frames that it reaches
  // are faulted in first, in huge pages while they come fast; the rest of the storage (all of
  // it where there are no frames) is left to fault in at its first write. Throws
  // std::bad_alloc where a frame cannot be faulted in. Asking for any other array than the
  // plan's next breaks the arena's contract: the program stops with a message that says so.
  void* take(std::size_t bytes);
  template <typename T>
  T* take_array(std::size_t count) {
    return static_cast<T*>(take(count * sizeof(T)));
  }

 private:
  struct Mapping {
    char* start = nullptr;
    std::size_t bytes = 0;
    FrameRange frames;  // its whole frames, where it starts on one; none otherwise
  };

  void map(const std::vector<MappingRun>& mappings);
  void give_back();

  std::vector<ArrayRun> arrays_;  // what the plan was made for
  Plan plan_;
  std::size_t run_ = 0;            // the run of the plan's next array
  std::uint64_t taken_ = 0;        // arrays of that run handed out so far
  std::vector<Mapping> mappings_;  // in the plan's order
  std::size_t frame_bytes_;        // a huge page's bytes; 0 where there are none
  FaultLoop faults_;
};

}  // namespace storage
