// SPDX-License-Identifier: MIT
// The blocks a report goes out in, decided from what its destination is, and the one step that
// asks the system.
#include "console/destination.hpp"

#include <algorithm>

#include "console/io.hpp"
#include "console/text_output.hpp"

namespace console {

BlockPlan plan_blocks(bool is_pipe, std::optional<std::size_t> pipe_capacity,
                      std::uint64_t report_bytes) {
  if (!pipe_capacity) {
    return {is_pipe ? kSocketBlockBytes : TextOutput::kMaxBlockBytes, std::nullopt};
  }
  // A pipe of a page or two still gets blocks of a page.
  std::size_t block_bytes = std::clamp(*pipe_capacity / kBlocksAPipeHolds, TextOutput::kRoomBytes,
                                       TextOutput::kMaxBlockBytes);
  bool wants_room = report_bytes > *pipe_capacity && *pipe_capacity < kPipeRequestBytes;
  return {block_bytes, wants_room ? std::optional(kPipeRequestBytes) : std::nullopt};
}

std::size_t ready_for_report(int fd, std::uint64_t report_bytes) {
  BlockPlan plan = plan_blocks(is_pipe(fd), pipe_capacity(fd), report_bytes);
  if (!plan.pipe_request) return plan.block_bytes;
  // A refusal leaves the pipe as it was, and its blocks with it.
  std::optional<std::size_t> held = enlarge_pipe(fd, *plan.pipe_request);
  return held ? plan_blocks(true, held, report_bytes).block_bytes : plan.block_bytes;
}

}  // namespace console
