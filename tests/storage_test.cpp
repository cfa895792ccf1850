// SPDX-License-Identifier: MIT
// The matrix's own memory: where its arrays are carved from, the rule that chooses huge or
// small pages frame by frame, the kernel's offer of huge pages, the loop that faults the frames
// in, and the arena that hands the arrays out, the last two driven by a fake machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/arena.hpp"
#include "storage/fault_loop.hpp"
#include "storage/huge_pages.hpp"
#include "storage/layout.hpp"
#include "tests/fake_machine.hpp"

namespace {

using fake::FakeMachine;
using fake::kMs;

using storage::ArrayRun;
using storage::MappingRun;

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
constexpr std::uint64_t kWindowsStep = std::uint64_t{64} * 1024;

// The arrays of a rows x cols matrix with 8-byte pointers, as the matrix takes them.
std::vector<ArrayRun> matrix_arrays(std::uint64_t rows, std::uint64_t cols) {
  return {{1, rows * 4}, {1, rows * 4}, {1, rows * 8}, {rows, cols * 4}};
}

// The plan of each shape: its mappings, and where each run's arrays go in them.
TEST(Storage, PlansEachShape) {
  using storage::RunPlace;
  constexpr std::uint64_t kSmalls = 64 * kMiB / 16;  // arrays of 16 bytes a chunk holds
  struct Case {
    const char* shape;
    std::vector<ArrayRun> arrays;
    std::uint64_t step;
    std::vector<MappingRun> mappings;
    std::vector<RunPlace> runs;  // first mapping and offset, arrays there, then a mapping, room
  } const cases[] = {
      {"nothing", {}, 4096, {}, {}},
      {"0 x 0: nothing has room",
       matrix_arrays(0, 0),
       4096,
       {},
       {{0, 0, 1, 1, 0}, {0, 0, 1, 1, 0}, {0, 0, 1, 1, 0}, {0, 0, 0, 1, 0}}},
      {"2 x 3: five arrays of 16 bytes in a page",
       matrix_arrays(2, 3),
       4096,
       {{1, 4096}},
       {{0, 0, 1, kSmalls, 16},
        {0, 16, 1, kSmalls, 16},
        {0, 32, 1, kSmalls, 16},
        {0, 48, 2, kSmalls, 16}}},
      {"2 x 3 in Windows' steps",
       matrix_arrays(2, 3),
       kWindowsStep,
       {{1, kWindowsStep}},
       {{0, 0, 1, kSmalls, 16},
        {0, 16, 1, kSmalls, 16},
        {0, 32, 1, kSmalls, 16},
        {0, 48, 2, kSmalls, 16}}},
      {"1 x 0: rows of no bytes take no room",
       matrix_arrays(1, 0),
       4096,
       {{1, 4096}},
       {{0, 0, 1, kSmalls, 16}, {0, 16, 1, kSmalls, 16}, {0, 32, 1, kSmalls, 16}, {0, 0, 1, 1, 0}}},
      // Tables of a cache line or more start on one; the rows follow them, as many as fit.
      {"300 x 100000: rows past the first chunk open the next",
       matrix_arrays(300, 100000),
       4096,
       {{1, 66805760}, {1, 53202944}},
       {{0, 0, 1, 55188, 1216},
        {0, 1216, 1, 55188, 1216},
        {0, 2432, 1, 27594, 2432},
        {0, 4864, 167, 167, 400000}}},
      // 16 MiB rows: three after the tables, then a full chunk, then one in a chunk of its own.
      {"8 x 4Mi",
       matrix_arrays(8, 4 * kMiB),
       4096,
       {{1, 48 * kMiB + 4096}, {1, 64 * kMiB}, {1, 16 * kMiB}},
       {{0, 0, 1, 2 * kMiB, 32},
        {0, 32, 1, 2 * kMiB, 32},
        {0, 64, 1, kMiB, 64},
        {0, 128, 3, 4, 16 * kMiB}}},
      // Rows larger than a chunk are mapped on their own, in whole pages.
      {"2 x 17000000",
       matrix_arrays(2, 17000000),
       4096,
       {{1, 4096}, {2, 68001792}},
       {{0, 0, 1, kSmalls, 16},
        {0, 16, 1, kSmalls, 16},
        {0, 32, 1, kSmalls, 16},
        {1, 0, 1, 1, 68000000}}},
      // Rows shorter than a cache line take 16 bytes each.
      {"1000000 x 1",
       matrix_arrays(1000000, 1),
       4096,
       {{1, 32002048}},
       {{0, 0, 1, 16, 4000000},
        {0, 4000000, 1, 16, 4000000},
        {0, 8000000, 1, 8, 8000000},
        {0, 16000000, 1000000, kSmalls, 16}}},
      // A table larger than a chunk closes the open one; the rows open the next.
      {"10000000 x 1",
       matrix_arrays(10000000, 1),
       4096,
       {{2, 40001536}, {1, 80003072}, {2, 64 * kMiB}, {1, 25784320}},
       {{0, 0, 1, 1, 40000000},
        {1, 0, 1, 1, 40000000},
        {2, 0, 1, 1, 80000000},
        {3, 0, kSmalls, kSmalls, 16}}},
      // An array that does not fit in the open chunk opens the next, which stays open for a
      // smaller one after it.
      {"three arrays",
       {{1, 40 * kMiB}, {1, 30 * kMiB}, {1, 30 * kMiB}},
       4096,
       {{1, 40 * kMiB}, {1, 60 * kMiB}},
       {{0, 0, 1, 1, 40 * kMiB}, {1, 0, 1, 2, 30 * kMiB}, {1, 30 * kMiB, 1, 2, 30 * kMiB}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    storage::Plan plan = storage::plan_storage(c.arrays, c.step);
    EXPECT_EQ(plan.mappings, c.mappings);
    EXPECT_EQ(plan.runs, c.runs);
  }
}

// An array's place follows from its run's: the first ones in the run's first mapping, the
// rest a mapping's worth at a time from the start of each next one.
TEST(Storage, PlacesEachArrayOfARun) {
  using storage::ArrayPlace;
  const storage::RunPlace rows = {2, 128, 3, 4, 16 * kMiB};
  struct Case {
    std::uint64_t index;
    ArrayPlace place;
  } const cases[] = {
      {0, {2, 128}}, {2, {2, 128 + 32 * kMiB}}, {3, {3, 0}}, {6, {3, 48 * kMiB}}, {7, {4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(storage::place_of(rows, c.index), c.place);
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
  constexpr std::uint64_t kMs = 1000000;             // nanoseconds
  constexpr std::uint64_t kQuarter = kMost / 4 + 1;  // small frames that eight would pass kMost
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
      {"eight frames past any count",
       {1, kQuarter, 0, 0, 0},
       kHuge,
       0,
       {1, kQuarter, kQuarter, 0, 0}},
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

// What the kernel's two files say, on a system of 4 KiB pages: a mode that offers huge pages,
// and a size that can serve as a frame (a power of two from 1 MiB to 1 GiB).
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
      {"always [madvise] never\n", "1073741824\n", 1073741824},
      {"always [madvise] never\n", "1048576\n", 1048576},
      {"", "2097152\n", std::nullopt},
      {"always [madvise] never\n", "", std::nullopt},
      {"always [madvise] never\n", "0\n", std::nullopt},
      {"always [madvise] never\n", "2M\n", std::nullopt},
      {"always madvise never\n", "2097152\n", std::nullopt},
      // Sizes a kernel's file may read that would misalign the mappings, or fault them in a
      // byte at a time.
      {"always [madvise] never\n", "2097153\n", std::nullopt},
      {"always [madvise] never\n", "3000000\n", std::nullopt},
      {"always [madvise] never\n", "1\n", std::nullopt},
      {"always [madvise] never\n", "16\n", std::nullopt},
      {"always [madvise] never\n", "4096\n", std::nullopt},
      {"always [madvise] never\n", "2048\n", std::nullopt},
      // Powers of two and whole pages, but smaller than any kernel's huge pages.
      {"always [madvise] never\n", "8192\n", std::nullopt},
      {"always [madvise] never\n", "65536\n", std::nullopt},
      {"always [madvise] never\n", "524288\n", std::nullopt},
      {"always [madvise] never\n", "2147483648\n", std::nullopt},
      {"always [madvise] never\n", "18446744073709551616\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enabled << "|" << c.pmd_size);
    EXPECT_EQ(storage::transparent_huge_page_bytes(c.enabled, c.pmd_size, 4096), c.bytes);
  }
  // With 64 KiB pages, as arm64 may have, the huge pages are 512 MiB.
  EXPECT_EQ(storage::transparent_huge_page_bytes("[always] madvise never", "536870912", 65536),
            536870912u);
  EXPECT_EQ(storage::transparent_huge_page_bytes("[always] madvise never", "65536", 65536),
            std::nullopt);
}

// Frames first to last.
std::vector<std::size_t> frames_from(std::size_t first, std::size_t last) {
  std::vector<std::size_t> frames;
  for (std::size_t frame = first; frame <= last; ++frame) frames.push_back(frame);
  return frames;
}

std::vector<std::size_t> joined(std::vector<std::size_t> first,
                                const std::vector<std::size_t>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// The fault loop over 60 frames, reached as arrays reach into them (ends that fall within a
// frame, and on one), with small frames at 1 ms and huge ones as each case times them: which
// frames it marks for small pages, in order, and that it faults each frame once, in order.
TEST(Storage, TheFaultLoopTakesHugePagesWhileTheyComeFast) {
  constexpr std::size_t kFrame = 64;  // the loop touches nothing itself: any size will do
  constexpr std::size_t kFrames = 60;
  auto slow_at = [](std::size_t first, std::size_t last, std::uint64_t slow) {
    return [=](std::size_t fault) { return fault >= first && fault <= last ? slow : kMs / 10; };
  };
  struct Case {
    const char* what;
    std::function<std::uint64_t(std::size_t)> huge_ns;
    std::vector<std::size_t> small_frames;
  } const cases[] = {
      // After the host took the memory back: each tried owes twice its loss of 5 small frames
      // squared, 50 frames, and four times that, 200, for the next in a row.
      {"every huge page slow", [](std::size_t) { return 6 * kMs; },
       joined(joined({0}, frames_from(2, 51)), frames_from(53, 59))},
      {"every huge page fast", [](std::size_t) { return kMs / 10; }, {0}},
      // The gains of five fast ones cover it.
      {"one slow by chance among fast ones", slow_at(6, 6, 2 * kMs), {0}},
      // Before any gain: a loss of a fifth of a frame owes one frame.
      {"one slow by chance at first", slow_at(1, 1, kMs + kMs / 5), {0, 2}},
      {"slow, then fast again after the stretch", slow_at(1, 1, 6 * kMs),
       joined({0}, frames_from(2, 51))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> frames(kFrame * kFrames);
    FakeMachine machine(c.huge_ns);
    storage::FaultLoop loop(kFrame, machine.ops());
    storage::FrameRange range{frames.data(), frames.size()};
    for (std::size_t end = 0; end <= frames.size() + kFrame; end += kFrame / 2 + kFrame / 4) {
      ASSERT_TRUE(loop.fault_in_up_to(range, end));
    }
    EXPECT_EQ(machine.small_frames(frames.data(), kFrame), c.small_frames);
    std::vector<char*> each_once;
    for (std::size_t frame = 0; frame < kFrames; ++frame) {
      each_once.push_back(frames.data() + frame * kFrame);
    }
    EXPECT_EQ(machine.faulted, each_once);
  }
}

// A frame that cannot be had stops the loop there, the frames before it faulted in.
TEST(Storage, TheFaultLoopStopsAtAFrameThatCannotBeHad) {
  std::vector<char> frames(std::size_t{64} * 8);
  FakeMachine machine([](std::size_t) { return kMs / 10; }, 3);
  storage::FaultLoop loop(64, machine.ops());
  storage::FrameRange range{frames.data(), frames.size()};
  EXPECT_FALSE(loop.fault_in_up_to(range, frames.size()));
  EXPECT_EQ(machine.faulted.size(), 3u);
  EXPECT_EQ(range.faulted, 3u * 64);
}

// A size of huge pages that cannot serve as a frame, or none, leaves the pages to the kernel:
// nothing is marked or faulted in ahead, and every array is still there to write.
TEST(Storage, TheArenaTakesNoHugePagesOfAnUnusableSize) {
  const std::vector<ArrayRun> arrays = matrix_arrays(40, kMiB / 4);
  for (std::uint64_t size :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{16}, std::uint64_t{2097153},
        std::uint64_t{3000000}, std::uint64_t{524288}, std::uint64_t{1} << 31}) {
    SCOPED_TRACE(size);
    FakeMachine machine([](std::size_t) { return kMs / 10; });
    storage::Arena arena(arrays, fake::pages_with(size, machine.ops()));
    fake::each_array(arena, arrays, [](char* array, std::uint64_t bytes) {
      array[0] = 1;
      array[bytes - 1] = 1;
    });
    EXPECT_TRUE(machine.marks.empty());
    EXPECT_TRUE(machine.faulted.empty());
  }
}

// Every array of the plan comes in order at its alignment, none overlapping another, each
// writable from its first byte to its last; an array of no bytes is nullptr. The frames are
// faulted in by a fake machine, so the test holds only the bytes it writes.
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
    FakeMachine machine([](std::size_t) { return kMs / 10; });
    storage::Arena arena(c.arrays, fake::pages_with(2 * kMiB, machine.ops()));
    std::vector<std::pair<const char*, std::uint64_t>> taken;
    fake::each_array(arena, c.arrays, [&taken](char* array, std::uint64_t bytes) {
      if (bytes == 0) {
        EXPECT_EQ(array, nullptr);
        return;
      }
      ASSERT_NE(array, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array) % storage::alignment_of(bytes), 0u);
      array[0] = 1;
      array[bytes - 1] = 1;
      taken.emplace_back(array, bytes);
    });
    std::sort(taken.begin(), taken.end());
    for (std::size_t i = 1; i < taken.size(); ++i) {
      EXPECT_LE(taken[i - 1].first + taken[i - 1].second, taken[i].first) << "array " << i;
    }
  }
}

// Asking the arena for an array its plan does not hold is a fault of the program: it stops with
// the fault named, in every build, and is never taken for a lack of memory. The arrays on
// either side of each such request are handed out.
TEST(StorageDeathTest, TheArenaStopsTheProgramAtARequestOutsideItsPlan) {
  const std::vector<ArrayRun> plan = {{1, 1000}, {0, 8}, {2, 70 * kMiB}};
  constexpr const char* kOutside =
      "internal error: the storage was asked for an array that its plan does not hold";
  FakeMachine machine([](std::size_t) { return kMs / 10; });
  storage::Arena arena(plan, fake::pages_with(0, machine.ops()));
  EXPECT_NE(arena.array(0, 0), nullptr);
  EXPECT_NE(arena.array(2, 1), nullptr);
  struct Case {
    const char* what;
    std::size_t run;
    std::uint64_t index;
  } const cases[] = {
      {"past the first run's one array", 0, 1},
      {"in a run of none", 1, 0},
      {"past the last run's arrays", 2, 2},
      {"past the last run", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(arena.array(c.run, c.index), kOutside);
  }
}

}  // namespace
