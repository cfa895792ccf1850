// SPDX-License-Identifier: MIT
// The pseudo-random source is pinned by its first draws and by draws far down the sequence,
// and drawing many at once must agree with drawing one at a time.
#include "matrix/random_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "matrix/fill_cells.hpp"
#include "tests/kernel_variants.hpp"

namespace {

TEST(RandomSource, FirstDraws) {
  matrix::RandomSource source;
  for (int expected :
       {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464, 5705, 28145}) {
    EXPECT_EQ(source.next(), expected);
  }
}

TEST(RandomSource, FarDraws) {
  matrix::RandomSource source;
  int draw = 0;
  for (int i = 1; i <= 1000; ++i) draw = source.next();
  EXPECT_EQ(draw, 12249);
  for (int i = 1001; i <= 1000000; ++i) draw = source.next();
  EXPECT_EQ(draw, 12679);
}

// Filling many at once draws exactly what one at a time would, finds their extremes, and
// leaves the source where one at a time would have left it.
TEST(RandomSource, FillMatchesOneDrawAtATime) {
  for (std::size_t count : {1u, 7u, 8u, 9u, 16u, 17u, 1003u}) {
    SCOPED_TRACE(count);
    matrix::RandomSource one_by_one;
    matrix::RandomSource many;
    one_by_one.next();
    many.next();
    std::vector<float> drawn(count + 1, -1.0f);
    matrix::Extremes extremes = many.fill(drawn.data(), count);
    int smallest = matrix::RandomSource::kMax;
    int largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
      int draw = one_by_one.next();
      ASSERT_EQ(drawn[i], static_cast<float>(draw)) << i;
      smallest = std::min(smallest, draw);
      largest = std::max(largest, draw);
    }
    EXPECT_EQ(drawn[count], -1.0f);
    EXPECT_EQ(extremes.smallest, static_cast<float>(smallest));
    EXPECT_EQ(extremes.largest, static_cast<float>(largest));
    EXPECT_EQ(many.next(), one_by_one.next());
  }
}

// Of no draws, the extremes stand outside every draw, and the source does not move.
TEST(RandomSource, FillingNothingDrawsNothing) {
  matrix::RandomSource source;
  float cell = -7.0f;
  matrix::Extremes extremes = source.fill(&cell, 0);
  EXPECT_EQ(cell, -7.0f);
  EXPECT_GT(extremes.smallest, static_cast<float>(matrix::RandomSource::kMax));
  EXPECT_LT(extremes.largest, 0.0f);
  EXPECT_EQ(source.next(), 41);
}

// The boundary that the widest fill's stores need, the AVX-512 variant's, and so every start
// before it.
constexpr std::size_t kBoundaryBytes = 64;
// The widest variant's step, in cells.
constexpr std::size_t kWidestStep = 32;
// Rows of every length up to this: every tail shorter than the widest variant's step, after
// every head before its boundary.
constexpr std::size_t kLongestShortRow = kBoundaryBytes / sizeof(float) + 2 * kWidestStep;

// Draws `count` cells with `kernel`, stored as `stores` says, from the state `skipped` draws in,
// to a row that starts `offset` floats past a 64-byte boundary, and checks them, their
// extremes, the state left and the cells on either side against draws made one at a time.
void expect_one_at_a_time(matrix::detail::FillCells::Kernel kernel, matrix::StoreMode stores,
                          int skipped, std::size_t count, std::size_t offset) {
  SCOPED_TRACE(
      testing::Message() << count << " cells from float " << offset << ", " << skipped
                         << " draws in, "
                         << (stores == matrix::StoreMode::kCached ? "cached" : "non-temporal"));
  matrix::RandomSource one_by_one;
  std::uint32_t state = 1;
  for (int i = 0; i < skipped; ++i) {
    one_by_one.next();
    state = matrix::generator::kOneStep.apply(state);
  }
  std::vector<float> storage(count + 2 * kBoundaryBytes / sizeof(float), -1.0f);
  float* boundary = storage.data() + 1;
  std::size_t past = reinterpret_cast<std::uintptr_t>(boundary) % kBoundaryBytes;
  boundary += (kBoundaryBytes - past) % kBoundaryBytes / sizeof(float);
  float* drawn = boundary + offset;
  matrix::Extremes extremes = kernel(state, drawn, count, stores);
  float smallest = matrix::RandomSource::kMax + 1.0f;
  float largest = -1.0f;
  for (std::size_t i = 0; i < count; ++i) {
    auto draw = static_cast<float>(one_by_one.next());
    ASSERT_EQ(drawn[i], draw) << i;
    smallest = std::min(smallest, draw);
    largest = std::max(largest, draw);
  }
  EXPECT_EQ(drawn[-1], -1.0f);
  EXPECT_EQ(drawn[count], -1.0f);
  EXPECT_EQ(extremes.smallest, smallest);
  EXPECT_EQ(extremes.largest, largest);
  EXPECT_EQ(matrix::generator::draw(matrix::generator::kOneStep.apply(state)), one_by_one.next());
}

// Each variant this build has of drawing cells, run where the processor has it, storing through
// the cache and non-temporally: rows of every length up to kLongestShortRow, so that every tail
// shorter than a step is drawn, and long ones, each starting at every float of a 64-byte span,
// wherever a caller places a row. The first draw of each start is the smallest (41) or the
// largest (32391) of a long run, so a row's extreme may come first.
class FillVariant : public testing::TestWithParam<cpu::Variant<matrix::detail::FillCells::Kernel>> {
};

TEST_P(FillVariant, DrawsWhatOneDrawAtATimeWould) {
  if (!GetParam().runs_here) {
    GTEST_SKIP() << "this processor lacks the instructions of the " << GetParam().name << " kernel";
  }
  std::vector<std::size_t> counts = {1003, 100000};
  for (std::size_t count = 0; count <= kLongestShortRow; ++count) counts.push_back(count);
  for (matrix::StoreMode stores : {matrix::StoreMode::kCached, matrix::StoreMode::kNonTemporal}) {
    for (int skipped : {0, 20}) {
      for (std::size_t count : counts) {
        for (std::size_t offset = 0; offset < kBoundaryBytes / sizeof(float); ++offset) {
          expect_one_at_a_time(GetParam().kernel, stores, skipped, count, offset);
        }
      }
    }
  }
}

// The tests above run only the variants that the build lists: this shows a build that left out
// one of its target's, or misjudged which of them the processor runs.
TEST(FillVariant, TheBuildHasEveryVariantOfItsTarget) {
  kernel_variants::expect_variants_of_target(matrix::detail::FillVariants::all());
}

// The fill draws with the widest variant the processor runs: every variant draws the same cells,
// so only this shows a build that lost its wider variants or never dispatched to them.
TEST(FillVariant, TheWidestThatRunsHereIsInUse) {
  kernel_variants::expect_widest_in_use(matrix::detail::FillVariants::all(),
                                        matrix::detail::FillVariants::in_use());
}

INSTANTIATE_TEST_SUITE_P(
    EachKernel, FillVariant, testing::ValuesIn(matrix::detail::FillVariants::all()),
    [](const testing::TestParamInfo<cpu::Variant<matrix::detail::FillCells::Kernel>>& info) {
      return std::string(info.param.name);
    });

}  // namespace
