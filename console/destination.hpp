// SPDX-License-Identifier: MIT
// Readying standard output for the report: the size of the blocks it goes out in, and whether
// a pipe is asked to hold more of it first. Only the program's entry readies standard output:
// what a pipe holds is a setting that its reader shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace console {

// A pipe gets blocks of this share of what it holds, so that the reader empties one while the
// program formats the next; a block as large as the pipe makes each wait for the other.
inline constexpr std::size_t kBlocksAPipeHolds = 4;
// What a smaller pipe is asked to hold for a report larger than it: a pipe asked to hold more
// gave no reader a faster report (bench/README.md, kBlocksAPipeHolds and kPipeRequestBytes).
inline constexpr std::size_t kPipeRequestBytes = std::size_t{256} * 1024;
// The blocks to a socket, or a pipe whose capacity the system does not say: what a pipe holds
// unless its reader asks for more. A Unix socket holds less than the largest block by default,
// and took blocks of this size faster than the largest (bench/README.md, kSocketBlockBytes).
inline constexpr std::size_t kSocketBlockBytes = std::size_t{64} * 1024;

// What a destination is, as the system says.
struct Destination {
  bool is_pipe = false;                      // a pipe or a socket
  std::optional<std::size_t> pipe_capacity;  // what a pipe holds, where the system says
  std::optional<std::size_t> record_buffer;  // a Unix socket of records: its send buffer
};

// What to do with a destination before a report goes to it.
struct BlockPlan {
  std::size_t block_bytes;                  // the blocks while the destination stays as it is
  std::optional<std::size_t> pipe_request;  // what to ask the pipe to hold, where to ask it
};

// The plan for a report of `report_bytes` to `destination`. A pipe whose capacity the system
// says gets blocks of 1/kBlocksAPipeHolds of what it holds, and is asked to hold
// kPipeRequestBytes where the report is larger than it and it holds less than that. A Unix
// socket of records gets blocks of half its send buffer, as record_socket_buffer() reports it
// (Linux reports twice the size set, and takes a record of that less 32 bytes), from
// kLeastRecordBytes to kSocketBlockBytes. Any other socket, or a pipe whose capacity is not
// known (every pipe on Windows), gets kSocketBlockBytes, and anything else (a file, a device)
// the writer's largest blocks.
BlockPlan plan_blocks(const Destination& destination, std::uint64_t report_bytes);

// Readies descriptor `fd` for a report of `report_bytes` as plan_blocks() says, and returns
// the size of the blocks to send it in: those for what the pipe holds once asked, or, where
// the system refused, for what it held before.
std::size_t ready_for_report(int fd, std::uint64_t report_bytes);

}  // namespace console
