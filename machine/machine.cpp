// SPDX-License-Identifier: MIT
// The process's machine, read once.
#include "machine/machine.hpp"

#include "console/destination.hpp"
#include "console/io.hpp"

namespace machine {

// The sizes stay as first read, while the memory limit is kept as a function and asks the system
// anew at each call.
const Machine& process_machine() {
  static const Machine machine = [] {
    // Read once, so the huge page size and frame operations go by the same step.
    std::uint64_t step = mapping_step();
    return Machine{{step, huge_page_bytes(step), storage::system_frame_ops(step)},
                   last_level_cache_bytes(),
                   memory_limit,
                   [](std::uint64_t report_bytes) {
                     return console::ready_for_report(console::kStandardOutput, report_bytes);
                   }};
  }();
  return machine;
}

}  // namespace machine
