// SPDX-License-Identifier: MIT
// The blocks a report goes out in and the room a pipe is asked for, decided from what the
// destination is and how large the report is.
#include "console/destination.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using console::plan_blocks;

TEST(PlanBlocks, FollowsWhatAPipeHoldsAndAsksASmallOneForRoom) {
  constexpr std::size_t kKiB = 1024;
  constexpr std::uint64_t kLarge = std::uint64_t{10} * 1024 * 1024;
  constexpr std::optional<std::size_t> kNone = std::nullopt;
  constexpr std::optional<std::size_t> kAsked = console::kPipeRequestBytes;
  struct Case {
    const char* what;
    bool is_pipe;                         // a pipe or a socket
    std::optional<std::size_t> capacity;  // what the pipe holds, where the system says
    std::uint64_t report_bytes;
    std::size_t block_bytes;
    std::optional<std::size_t> pipe_request;
  } const cases[] = {
      {"a file, a small report", false, kNone, 100, 256 * kKiB, kNone},
      {"a file, a large report", false, kNone, UINT64_MAX, 256 * kKiB, kNone},
      {"a socket or a pipe on Windows", true, kNone, kLarge, 64 * kKiB, kNone},
      {"a pipe, a report it holds", true, 64 * kKiB, 60000, 16 * kKiB, kNone},
      {"a pipe, a report it holds exactly", true, 64 * kKiB, 64 * kKiB, 16 * kKiB, kNone},
      {"a pipe, a report one byte larger", true, 64 * kKiB, 64 * kKiB + 1, 16 * kKiB, kAsked},
      {"a pipe, no report", true, 64 * kKiB, 0, 16 * kKiB, kNone},
      {"a pipe of a page", true, 4 * kKiB, kLarge, 4 * kKiB, kAsked},
      {"a pipe of two pages", true, 8 * kKiB, kLarge, 4 * kKiB, kAsked},
      {"a pipe just short of the request", true, 128 * kKiB, kLarge, 32 * kKiB, kAsked},
      {"a pipe that holds the request", true, 256 * kKiB, kLarge, 64 * kKiB, kNone},
      {"a pipe of 1 MiB", true, 1024 * kKiB, kLarge, 256 * kKiB, kNone},
      {"a pipe of 4 MiB", true, 4096 * kKiB, kLarge, 256 * kKiB, kNone},
      {"a pipe that says it holds nothing", true, 0, kLarge, 4 * kKiB, kAsked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console::BlockPlan plan = plan_blocks(c.is_pipe, c.capacity, c.report_bytes);
    EXPECT_EQ(plan.block_bytes, c.block_bytes);
    EXPECT_EQ(plan.pipe_request, c.pipe_request);
  }
}

}  // namespace
