// The pseudo-random source is pinned by its first draws and by draws far down the sequence.
#include "matrix/random_source.hpp"

#include <gtest/gtest.h>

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

}  // namespace
