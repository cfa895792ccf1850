// SPDX-License-Identifier: MIT
// The pseudo-random source is pinned by its first draws and by draws far down the sequence,
// and drawing many at once must agree with drawing one at a time.
#include "matrix/random_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

}  // namespace
