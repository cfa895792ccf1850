// SPDX-License-Identifier: MIT
// The matrix's own memory: an arena that maps all its storage when it is made, hands out the
// arrays of its plan one after another, faults each in before handing it out, and gives each
// mapping back once every array carved from it has been released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/huge_pages.hpp"
#include "storage/layout.hpp"

namespace storage {

class Arena {
 public:
  // Maps the storage of `arrays`, as plan_mappings() lays it out, before any of it is touched.
  // Throws std::bad_alloc where a mapping cannot be had, having given back what it mapped.
  explicit Arena(std::span<const ArrayRun> arrays);
  // Gives back every mapping still held.
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // The next array of the plan, which must be `bytes` long, at a cache line of its own and
  // faulted in (on Linux in huge pages while they come fast), its contents unspecified; nullptr
  // for an array of no bytes. Throws std::bad_alloc where the plan's next array is not of
  // `bytes`, or there is none, or the memory cannot be faulted in.
  void* take(std::size_t bytes);
  template <typename T>
  T* take_array(std::size_t count) {
    return static_cast<T*>(take(count * sizeof(T)));
  }

  // Releases an array that take() gave; its mapping goes back once all of its arrays have.
  void release(const void* array);

 private:
  struct Mapping {
    char* start;
    std::size_t bytes;
    std::size_t carved = 0;     // bytes handed out from the start
    std::size_t faulted = 0;    // bytes faulted in from the start
    std::size_t arrays = 0;     // arrays handed out and not yet released
    bool whole_frames = false;  // starts on a huge page, so that its frames can be huge pages
  };

  void map(const std::vector<MappingRun>& plan);
  void give_back(Mapping& mapping);
  // Counts off the plan's next array, which must be of `bytes`.
  void follow_plan(std::size_t bytes);
  // Opens the next mapping to carve from; throws where the plan has none left.
  Mapping& next_mapping();
  // Faults in `mapping` up to `end` bytes, a frame at a time where its frames can be huge.
  void fault_in_to(Mapping& mapping, std::size_t end);
  void fault_in_frame(char* frame);

  std::vector<ArrayRun> arrays_;    // the plan
  std::size_t run_ = 0;             // the run of the plan's next array
  std::uint64_t taken_in_run_ = 0;  // arrays of that run handed out so far
  std::vector<Mapping> mappings_;
  std::size_t opened_ = 0;         // mappings carved from so far; the last of them is open
  bool open_closed_ = false;       // it holds an array larger than a chunk: nothing more goes in
  std::size_t released_from_ = 0;  // where release() starts to look, as arrays go back in order
  std::uint64_t frame_bytes_;      // a huge page's bytes; 0 where there are none
  FaultHistory faults_;
};

}  // namespace storage
