// SPDX-License-Identifier: MIT
// The blocks a report goes out in, decided from what its destination is, and the one step that
// asks the system.
#include "console/destination.hpp"

#include <algorithm>

#include "console/io.hpp"
#include "console/text_output.hpp"

namespace console {

BlockPlan plan_blocks(const Destination& destination, std::uint64_t report_bytes) {
  if (destination.record_buffer) {
    return {std::clamp(*destination.record_buffer / 2, kLeastRecordBytes, kSocketBlockBytes),
            std::nullopt};
  }
  const std::optional<std::size_t>& capacity = destination.pipe_capacity;
  if (!capacity) {
    return {destination.is_pipe ? kSocketBlockBytes : TextOutput::kMaxBlockBytes, std::nullopt};
  }
  // A pipe of a page or two still gets blocks of a page.
  std::size_t block_bytes =
      std::clamp(*capacity / kBlocksAPipeHolds, TextOutput::kRoomBytes, TextOutput::kMaxBlockBytes);
  bool wants_room = report_bytes > *capacity && *capacity < kPipeRequestBytes;
  return {block_bytes, wants_room ? std::optional(kPipeRequestBytes) : std::nullopt};
}

std::size_t ready_for_report(int fd, std::uint64_t report_bytes) {
  Destination destination{is_pipe(fd), pipe_capacity(fd), record_socket_buffer(fd)};
  BlockPlan plan = plan_blocks(destination, report_bytes);
  if (!plan.pipe_request) return plan.block_bytes;
  // A refusal leaves the pipe as it was, and its blocks with it.
  destination.pipe_capacity = enlarge_pipe(fd, *plan.pipe_request);
  return destination.pipe_capacity ? plan_blocks(destination, report_bytes).block_bytes
                                   : plan.block_bytes;
}

}  // namespace console
