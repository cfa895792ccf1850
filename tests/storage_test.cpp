// SPDX-License-Identifier: MIT
// The matrix's own memory: where its arrays are carved from, the rule that chooses huge or
// small pages frame by frame, the kernel's offer of huge pages, and the arena that hands the
// arrays out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "storage/arena.hpp"
#include "storage/huge_pages.hpp"
#include "storage/layout.hpp"
#include "storage/mapping.hpp"

namespace {

using storage::ArrayRun;
using storage::MappingRun;

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
constexpr std::uint64_t kWindowsStep = std::uint64_t{64} * 1024;

// The arrays of a rows x cols matrix with 8-byte pointers, as the matrix takes them.
std::vector<ArrayRun> matrix_arrays(std::uint64_t rows, std::uint64_t cols) {
  return {{1, rows * 4}, {1, rows * 4}, {1, rows * 8}, {rows, cols * 4}};
}

TEST(Storage, PlansTheMappingsOfEachShape) {
  struct Case {
    const char* shape;
    std::vector<ArrayRun> arrays;
    std::uint64_t step;
    std::vector<MappingRun> mappings;
  } const cases[] = {
      {"nothing", {}, 4096, {}},
      {"0 x 0", matrix_arrays(0, 0), 4096, {}},
      {"2 x 3: five arrays in a page", matrix_arrays(2, 3), 4096, {{1, 4096}}},
      {"2 x 3 in Windows' steps", matrix_arrays(2, 3), kWindowsStep, {{1, kWindowsStep}}},
      {"1 x 0: rows of no bytes take no room", matrix_arrays(1, 0), 4096, {{1, 4096}}},
      // 16 MiB rows: three after the tables, then a full chunk, then one in a chunk of its own.
      {"8 x 4Mi",
       matrix_arrays(8, 4 * kMiB),
       4096,
       {{1, 48 * kMiB + 4096}, {1, 64 * kMiB}, {1, 16 * kMiB}}},
      // Rows larger than a chunk are mapped on their own, in whole pages.
      {"2 x 17000000", matrix_arrays(2, 17000000), 4096, {{1, 4096}, {2, 68001792}}},
      // Rows shorter than a cache line take 16 bytes each.
      {"1000000 x 1", matrix_arrays(1000000, 1), 4096, {{1, 32002048}}},
      // A table larger than a chunk closes the open one; the rows open the next.
      {"10000000 x 1",
       matrix_arrays(10000000, 1),
       4096,
       {{2, 40001536}, {1, 80003072}, {2, 64 * kMiB}, {1, 25784320}}},
      // An array that does not fit in the open chunk opens the next, which stays open for a
      // smaller one after it.
      {"three arrays",
       {{1, 40 * kMiB}, {1, 30 * kMiB}, {1, 30 * kMiB}},
       4096,
       {{1, 40 * kMiB}, {1, 60 * kMiB}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    EXPECT_EQ(storage::plan_mappings(c.arrays, c.step), c.mappings);
  }
}

TEST(Storage, TotalBytesSaturates) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  const std::vector<MappingRun> fits = {{3, 4096}, {2, 64 * kMiB}};
  EXPECT_EQ(storage::total_bytes(fits), 3 * std::uint64_t{4096} + 128 * kMiB);
  const std::vector<MappingRun> past = {{std::uint64_t{1} << 40, std::uint64_t{1} << 30}};
  EXPECT_EQ(storage::total_bytes(past), kMost);
  const std::vector<MappingRun> sum_past = {{1, kMost - 4095}, {1, 4096}};
  EXPECT_EQ(storage::total_bytes(sum_past), kMost);
}

// Small pages first, to time them; then huge pages, each gaining what it comes faster than the
// small pages' mean, up to eight frames of small pages, and losing what it comes slower. A loss
// the gains do not cover, counted in small frames, owes twice its square in frames of small
// pages, then 8 and 32 times for a second and third in a row; a fast huge page ends the row.
TEST(Storage, ChoosesHugePagesOnlyWhileTheyComeFast) {
  using storage::FaultHistory;
  using storage::PageSize;
  constexpr PageSize kSmall = PageSize::kSmall;
  constexpr PageSize kHuge = PageSize::kHuge;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint64_t kMs = 1000000;  // nanoseconds
  struct Case {
    const char* what;
    FaultHistory before;
    PageSize pages;
    std::uint64_t nanoseconds;
    FaultHistory after;
  } const cases[] = {
      {"the first frame times small pages", {}, kSmall, kMs, {1, kMs, 0, 0, 0}},
      {"a fast huge page gains", {1, kMs, 0, 0, 0}, kHuge, 60000, {1, kMs, 940000, 0, 0}},
      {"up to eight frames", {1, kMs, 7500000, 0, 0}, kHuge, 60000, {1, kMs, 8 * kMs, 0, 0}},
      {"as fast as small pages ends a row",
       {2, 2 * kMs, 0, 3, 0},
       kHuge,
       kMs,
       {2, 2 * kMs, 0, 0, 0}},
      {"a fast one ends a row of losses",
       {20, 20 * kMs, 0, 2, 0},
       kHuge,
       50000,
       {20, 20 * kMs, 950000, 0, 0}},
      {"gains cover a slow one", {1, kMs, 8 * kMs, 0, 0}, kHuge, 6 * kMs, {1, kMs, 3 * kMs, 0, 0}},
      {"a cold one owes twice its loss squared",
       {1, kMs, 0, 0, 0},
       kHuge,
       6 * kMs,
       {1, kMs, 0, 1, 50}},
      {"what the gains leave", {1, kMs, 2 * kMs, 0, 0}, kHuge, 6 * kMs, {1, kMs, 0, 1, 18}},
      {"one slow by chance owes a frame",
       {4, 4 * kMs, 0, 0, 0},
       kHuge,
       1200000,
       {4, 4 * kMs, 0, 1, 1}},
      {"a second in a row", {11, 11 * kMs, 0, 1, 0}, kHuge, 6 * kMs, {11, 11 * kMs, 0, 2, 200}},
      {"a third in a row", {51, 51 * kMs, 0, 2, 0}, kHuge, 6 * kMs, {51, 51 * kMs, 0, 3, 800}},
      {"a small frame pays one owed", {1, kMs, 0, 1, 10}, kSmall, 900000, {2, 1900000, 0, 1, 9}},
      {"the mean of small frames, rounded up", {2, kMs, 0, 0, 0}, kHuge, 600000, {2, kMs, 0, 1, 1}},
      {"small pages timed at nothing", {1, 0, 0, 0, 0}, kHuge, 10, {1, 0, 0, 1, 162}},
      {"a loss past any count", {1, 1, 0, 0, 0}, kHuge, kMost, {1, 1, 0, 1, kMost}},
      {"a row past any count", {1, kMs, 0, 40, 0}, kHuge, 2 * kMs, {1, kMs, 0, 41, kMost}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(storage::after_fault(c.before, c.pages, c.nanoseconds), c.after);
  }

  struct Next {
    FaultHistory history;
    PageSize pages;
  } const nexts[] = {
      {{}, kSmall},
      {{1, kMs, 0, 0, 0}, kHuge},
      {{1, kMs, 0, 1, 1}, kSmall},
      {{7, 0, 0, 2, 0}, kHuge},
  };
  for (const Next& n : nexts) {
    SCOPED_TRACE(testing::Message()
                 << n.history.small_frames << " " << n.history.small_frames_owed);
    EXPECT_EQ(storage::next_pages(n.history), n.pages);
  }
}

TEST(Storage, ReadsTheKernelsOfferOfHugePages) {
  struct Case {
    const char* enabled;
    const char* pmd_size;
    std::optional<std::uint64_t> bytes;
  } const cases[] = {
      {"always [madvise] never\n", "2097152\n", 2097152},
      {"[always] madvise never\n", "2097152\n", 2097152},
      {"always madvise [never]\n", "2097152\n", std::nullopt},
      {"always [madvise] never\n", "536870912\n", 536870912},
      {"", "2097152\n", std::nullopt},
      {"always [madvise] never\n", "", std::nullopt},
      {"always [madvise] never\n", "0\n", std::nullopt},
      {"always [madvise] never\n", "2M\n", std::nullopt},
      {"always madvise never\n", "2097152\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enabled << "|" << c.pmd_size);
    EXPECT_EQ(storage::transparent_huge_page_bytes(c.enabled, c.pmd_size), c.bytes);
  }
}

// Every array of the plan comes in order at a cache line of its own, none overlapping
// another, each writable from its first byte to its last; an array of no bytes is nullptr,
// and one that the plan does not hold next is refused.
TEST(Storage, TheArenaHandsOutEachArrayOfItsPlan) {
  struct Case {
    const char* shape;
    std::vector<ArrayRun> arrays;
  } const cases[] = {
      {"2 x 3", matrix_arrays(2, 3)},
      {"3 x 0", matrix_arrays(3, 0)},
      {"300 x 1000", matrix_arrays(300, 1000)},
      {"5 x 5000000, rows across chunks", matrix_arrays(5, 5000000)},
      {"2 x 17000000, rows of their own", matrix_arrays(2, 17000000)},
      {"rows before a smaller array", {{3, 30 * kMiB}, {1, 100}}},
      {"small arrays before and after a cache line's", {{3, 20}, {2, 100}, {3, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    storage::Arena arena(c.arrays);
    std::vector<std::pair<const char*, std::uint64_t>> taken;
    for (const ArrayRun& run : c.arrays) {
      for (std::uint64_t i = 0; i < run.count; ++i) {
        auto* array = static_cast<char*>(arena.take(static_cast<std::size_t>(run.bytes)));
        if (run.bytes == 0) {
          EXPECT_EQ(array, nullptr);
          continue;
        }
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array) % storage::alignment_of(run.bytes), 0u);
        array[0] = 1;
        array[run.bytes - 1] = 1;
        taken.emplace_back(array, run.bytes);
      }
    }
    EXPECT_THROW(arena.take(1), std::bad_alloc);
    std::sort(taken.begin(), taken.end());
    for (std::size_t i = 1; i < taken.size(); ++i) {
      EXPECT_LE(taken[i - 1].first + taken[i - 1].second, taken[i].first) << "array " << i;
    }
    for (const auto& array : taken) arena.release(array.first);
  }
}

// An array that the plan does not hold next is refused: one of other bytes, or one past the
// plan's end.
TEST(Storage, TheArenaRefusesWhatItsPlanDoesNotHold) {
  const std::vector<ArrayRun> plan = {{1, 1000}, {0, 8}, {2, 70 * kMiB}};
  struct Case {
    const char* what;
    std::vector<std::size_t> takes;  // the last is refused
  } const cases[] = {
      {"a first array of other bytes", {999}},
      {"a run of none passed over", {1000, 8}},
      {"a larger array than the plan's", {1000, 70 * kMiB + 1}},
      {"one past the end", {1000, 70 * kMiB, 70 * kMiB, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage::Arena arena(plan);
    for (std::size_t i = 0; i + 1 < c.takes.size(); ++i) EXPECT_NE(arena.take(c.takes[i]), nullptr);
    EXPECT_THROW(arena.take(c.takes.back()), std::bad_alloc);
  }
}

}  // namespace
