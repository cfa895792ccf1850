// SPDX-License-Identifier: MIT
// The blocks a report goes out in and the room a pipe is asked for, decided from what the
// destination is and how large the report is.
#include "console/destination.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "console/io.hpp"

namespace {

using console::plan_blocks;

TEST(PlanBlocks, FollowsWhatAPipeHoldsAndAsksASmallOneForRoom) {
  constexpr std::size_t kKiB = 1024;
  constexpr std::uint64_t kLarge = std::uint64_t{10} * 1024 * 1024;
  constexpr std::optional<std::size_t> kNone = std::nullopt;
  constexpr std::optional<std::size_t> kAsked = console::kPipeRequestBytes;
  const console::Destination file{false, kNone, kNone};
  const console::Destination socket{true, kNone, kNone};
  auto pipe = [](std::size_t capacity) {
    return console::Destination{true, capacity, std::nullopt};
  };
  struct Case {
    const char* what;
    console::Destination destination;
    std::uint64_t report_bytes;
    std::size_t block_bytes;
    std::optional<std::size_t> pipe_request;
  } const cases[] = {
      {"a file, a small report", file, 100, 256 * kKiB, kNone},
      {"a file, a large report", file, UINT64_MAX, 256 * kKiB, kNone},
      {"a socket or a pipe on Windows", socket, kLarge, 64 * kKiB, kNone},
      {"a pipe, a report it holds", pipe(64 * kKiB), 60000, 16 * kKiB, kNone},
      {"a pipe, a report it holds exactly", pipe(64 * kKiB), 64 * kKiB, 16 * kKiB, kNone},
      {"a pipe, a report one byte larger", pipe(64 * kKiB), 64 * kKiB + 1, 16 * kKiB, kAsked},
      {"a pipe, no report", pipe(64 * kKiB), 0, 16 * kKiB, kNone},
      {"a pipe of a page", pipe(4 * kKiB), kLarge, 4 * kKiB, kAsked},
      {"a pipe of two pages", pipe(8 * kKiB), kLarge, 4 * kKiB, kAsked},
      {"a pipe just short of the request", pipe(128 * kKiB), kLarge, 32 * kKiB, kAsked},
      {"a pipe that holds the request", pipe(256 * kKiB), kLarge, 64 * kKiB, kNone},
      {"a pipe of 1 MiB", pipe(1024 * kKiB), kLarge, 256 * kKiB, kNone},
      {"a pipe of 4 MiB", pipe(4096 * kKiB), kLarge, 256 * kKiB, kNone},
      {"a pipe that says it holds nothing", pipe(0), kLarge, 4 * kKiB, kAsked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console::BlockPlan plan = plan_blocks(c.destination, c.report_bytes);
    EXPECT_EQ(plan.block_bytes, c.block_bytes);
    EXPECT_EQ(plan.pipe_request, c.pipe_request);
  }
}

// A Unix socket of records takes a record of what its send buffer reports less 32 bytes, and
// Linux reports twice the size set: half of what it reports is the size set, which a record
// of that size always fits, up to the blocks of any other socket and down to a record that
// every one takes.
TEST(PlanBlocks, SendsASocketOfRecordsRecordsItTakes) {
  constexpr std::size_t kKiB = 1024;
  struct Case {
    const char* what;
    std::size_t send_buffer;  // as the socket reports it
    std::size_t block_bytes;
  } const cases[] = {
      {"4096 bytes set", 8 * kKiB, 4 * kKiB},
      {"the least Linux allows", 4608, 2304},
      {"Linux's default", 212992, console::kSocketBlockBytes},
      {"just twice the socket's blocks", 2 * console::kSocketBlockBytes,
       console::kSocketBlockBytes},
      {"less than any socket has", 100, console::kLeastRecordBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::uint64_t report_bytes : {std::uint64_t{100}, UINT64_MAX}) {
      console::BlockPlan plan = plan_blocks({true, std::nullopt, c.send_buffer}, report_bytes);
      EXPECT_EQ(plan.block_bytes, c.block_bytes);
      EXPECT_EQ(plan.pipe_request, std::nullopt);
    }
  }
}

}  // namespace
