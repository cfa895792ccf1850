// SPDX-License-Identifier: MIT
// The matrix's own memory: an arena that maps all its storage when it is made, hands out any
// array of its plan, faults in the whole frames an array reaches before handing it out, and
// gives all of it back when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/fault_loop.hpp"
#include "storage/layout.hpp"

namespace storage {

// What the storage takes from the machine: the step the system maps memory in, the size of the
// huge pages the kernel offers (0 where it offers none), and the clock and page operations that
// fault the storage in.
struct Pages {
  std::uint64_t mapping_step;
  std::uint64_t huge_page_bytes;
  FrameOps frame_ops;
};

class Arena {
 public:
  // Maps the storage of `arrays`, as plan_storage() lays it out in `pages.mapping_step`, before
  // any of it is touched, its frames `pages.huge_page_bytes` long where that size is usable
  // (usable_huge_page_bytes()), and faulted in through `pages.frame_ops`. Throws
  // std::bad_alloc where a mapping cannot be had, having given back what it mapped.
  Arena(std::span<const ArrayRun> arrays, const Pages& pages);
  // Gives back every mapping.
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Array `index` of run `run` of the plan: aligned as alignment_of() says, its contents
  // unspecified; nullptr for an array of no bytes. The whole frames from the start of its
  // mapping to its end are faulted in first, in order and each once, in huge pages while they
  // come fast; the rest of the storage (all of it where there are no frames) is left to fault
  // in at its first write. Throws std::bad_alloc where a frame cannot be had. Asking for an
  // array that the plan does not hold breaks the arena's contract, which stops the program.
  template <typename T = void>
  T* array(std::size_t run, std::uint64_t index) {
    return static_cast<T*>(place_array(run, index));
  }

 private:
  struct Mapping {
    char* start = nullptr;
    std::size_t bytes = 0;
    FrameRange frames;  // its whole frames, where it starts on one; none otherwise
  };

  void map(const std::vector<MappingRun>& mappings);
  void give_back();
  void* place_array(std::size_t run, std::uint64_t index);

  std::vector<ArrayRun> arrays_;  // what the plan was made for
  Plan plan_;
  std::vector<Mapping> mappings_;  // in the plan's order
  std::size_t frame_bytes_;        // a huge page's bytes; 0 where there are none
  FaultLoop faults_;
};

}  // namespace storage
