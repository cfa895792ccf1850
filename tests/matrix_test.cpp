// SPDX-License-Identifier: MIT
// Matrix: zeroed construction, random fill, row extremes, element access and the report.
#include "matrix/matrix.hpp"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/expected_report.hpp"

namespace {

using matrix::Matrix;
using matrix::RandomSource;
using matrix::StoreMode;

std::string report(const Matrix& m) {
  std::string text;
  console::TextOutput out(text);
  m.print(out);
  out.flush();
  return text;
}

// A 2 x 3 matrix filled by the first six draws.
class FilledMatrix : public testing::Test {
 protected:
  void SetUp() override { m.fill_random(source); }
  RandomSource source;
  Matrix m{2, 3};
};

TEST_F(FilledMatrix, HoldsTheFirstDrawsRowByRowWithTheirExtremes) {
  const float expected[2][3] = {{41, 18467, 6334}, {26500, 19169, 15724}};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m.get(r, c), expected[r][c]) << r << "," << c;
  }
  EXPECT_EQ(report(m), std::string(expected::kHeading) + expected::kTwoByThree);
}

TEST_F(FilledMatrix, ASecondFillContinuesTheSequence) {
  m.fill_random(source);
  EXPECT_EQ(report(m),
            "\r\n Matrix \r\n"
            "Row:0>11478 29358 26962  Max: 29358 Min: 11478 Min-Max = 17880 \r\n"
            "Row:1>24464  5705 28145  Max: 28145 Min:  5705 Min-Max = 22440 \r\n");
}

// The extremes that the fill finds as it draws are those that the row's cells have.
TEST(Matrix, FilledExtremesAreTheRowsOwn) {
  for (int cols : {1, 7, 8, 9, 100, 1003}) {
    SCOPED_TRACE(cols);
    RandomSource source;
    Matrix m(5, cols);
    m.fill_random(source);
    std::string filled = report(m);
    for (int r = 0; r < 5; ++r) m.update_row_extremes(r);
    EXPECT_EQ(report(m), filled);
  }
}

// The process's generator goes on from one fill to the next, and from one matrix to the next.
TEST(Matrix, FillsContinueTheProcessSequence) {
  matrix::process_random_source() = RandomSource();
  Matrix first(1, 2);
  first.fill_random();
  Matrix second(1, 3);
  second.fill_random();
  EXPECT_EQ(report(second),
            "\r\n Matrix \r\nRow:0> 6334 26500 19169  Max: 26500 Min:  6334 Min-Max = 20166 \r\n");
  first.fill_random();
  EXPECT_EQ(report(first),
            "\r\n Matrix \r\nRow:0>15724 11478  Max: 15724 Min: 11478 Min-Max =  4246 \r\n");
}

TEST_F(FilledMatrix, PrintingTwicePrintsTheReportTwice) {
  std::string text;
  console::TextOutput out(text);
  m.print(out);
  m.print(out);
  out.flush();
  const std::string once = std::string(expected::kHeading) + expected::kTwoByThree;
  EXPECT_EQ(text, once + once);
}

TEST_F(FilledMatrix, IndicesOutsideTheMatrixFallBackToZero) {
  struct Case {
    int row, col;
    float value;
  } const cases[] = {
      {-1, 2, 6334}, {2, 3, 41},    {INT_MIN, INT_MAX, 41}, {1, -1, 26500},
      {1, 3, 26500}, {5, 1, 18467}, {1, 2, 15724},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
    EXPECT_EQ(m.get(c.row, c.col), c.value);
  }
}

TEST_F(FilledMatrix, SetKeepsTheRowExtremesCurrent) {
  struct Case {
    int row, col;
    float value;
    const char* row_line;  // the line of the row that the write lands in
  } const cases[] = {
      {1, 1, 5.0f, "Row:1>26500     5 15724  Max: 26500 Min:     5 Min-Max = 26495 \r\n"},
      {1, 0, 5.0f, "Row:1>    5 19169 15724  Max: 19169 Min:     5 Min-Max = 19164 \r\n"},
      {7, 1, 9.0f, "Row:0>   41     9  6334  Max:  6334 Min:     9 Min-Max =  6325 \r\n"},
      {0, -4, 20000.0f, "Row:0>20000 18467  6334  Max: 20000 Min:  6334 Min-Max = 13666 \r\n"},
      {1, 2, 123456.0f, "Row:1>26500 19169 123456  Max: 123456 Min: 19169 Min-Max = 104287 \r\n"},
      {0, 1, -2.5f, "Row:0>   41    -3  6334  Max:  6334 Min:    -3 Min-Max =  6337 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row_line);
    RandomSource fresh;
    Matrix fresh_matrix(2, 3);
    fresh_matrix.fill_random(fresh);
    fresh_matrix.set(c.row, c.col, c.value);
    EXPECT_NE(report(fresh_matrix).find(c.row_line), std::string::npos) << report(fresh_matrix);
  }
}

// 16777217 is no float: a difference taken in single precision would print 16777216.
TEST(Matrix, TakesTheDifferenceInDoublePrecision) {
  Matrix m(1, 2);
  m.set(0, 0, 16777216.0f);
  m.set(0, 1, -1.0f);
  EXPECT_EQ(report(m),
            "\r\n Matrix \r\n"
            "Row:0>16777216    -1  Max: 16777216 Min:    -1 Min-Max = 16777217 \r\n");
}

TEST_F(FilledMatrix, SetStoresTheValueUnrounded) {
  m.set(0, 0, 0.25f);
  EXPECT_EQ(m.get(0, 0), 0.25f);
}

// Every cell starts at 0, in a matrix of one frame and in one of several, whatever pages the
// storage took.
TEST(Matrix, StartsAllZero) {
  for (auto [rows, cols] : {std::pair{1, 1}, std::pair{700, 3000}}) {
    SCOPED_TRACE(testing::Message() << rows << " x " << cols);
    Matrix matrix(rows, cols);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) ASSERT_EQ(matrix.get(r, c), 0.0f) << r << ", " << c;
    }
  }
  Matrix m(2, 2);
  EXPECT_EQ(report(m),
            "\r\n Matrix \r\n"
            "Row:0>    0     0  Max:     0 Min:     0 Min-Max =     0 \r\n"
            "Row:1>    0     0  Max:     0 Min:     0 Min-Max =     0 \r\n");
}

TEST(Matrix, OneByOne) {
  RandomSource source;
  Matrix m(1, 1);
  m.fill_random(source);
  EXPECT_EQ(report(m), "\r\n Matrix \r\nRow:0>   41  Max:    41 Min:    41 Min-Max =     0 \r\n");
}

TEST(Matrix, EqualCellsGiveEqualExtremes) {
  Matrix m(1, 3);
  for (int c = 0; c < 3; ++c) m.set(0, c, 7.0f);
  EXPECT_EQ(report(m),
            "\r\n Matrix \r\nRow:0>    7     7     7  Max:     7 Min:     7 Min-Max =     0 \r\n");
}

// The extremes as a left-to-right scan with strict comparisons finds them: NaN never replaces
// an extreme, a NaN first cell stays, and of +0 and -0 the one met first wins.
TEST(Matrix, ExtremesMatchAStrictLeftToRightScan) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float base;                                // every cell but those below
    std::vector<std::pair<int, float>> cells;  // column, value
    const char* tail;                          // the row line from " Max:" on
  } const cases[] = {
      {5, {{2, 0.0f}, {9, -0.0f}}, " Max:     5 Min:     0 Min-Max =     5 \r\n"},
      // A first cell of -0 stays the extreme that a later +0 ties with.
      {5, {{0, -0.0f}, {3, 0.0f}}, " Max:     5 Min:    -0 Min-Max =     5 \r\n"},
      {-5, {{0, -0.0f}, {3, 0.0f}}, " Max:    -0 Min:    -5 Min-Max =     5 \r\n"},
      {5, {{1, 0.0f}, {9, -0.0f}}, " Max:     5 Min:     0 Min-Max =     5 \r\n"},
      {-5, {{1, -0.0f}, {9, 0.0f}}, " Max:    -0 Min:    -5 Min-Max =     5 \r\n"},
      {5, {{2, -0.0f}, {9, 0.0f}}, " Max:     5 Min:    -0 Min-Max =     5 \r\n"},
      {-5, {{2, 0.0f}, {9, -0.0f}}, " Max:     0 Min:    -5 Min-Max =     5 \r\n"},
      {-5, {{2, -0.0f}, {9, 0.0f}}, " Max:    -0 Min:    -5 Min-Max =     5 \r\n"},
      {5, {{0, kNan}, {3, 1.0f}}, " Max:   nan Min:   nan Min-Max =   nan \r\n"},
      {5, {{5, kNan}, {19, 1.0f}}, " Max:     5 Min:     1 Min-Max =     4 \r\n"},
      {5, {{18, 100.0f}, {4, -7.0f}}, " Max:   100 Min:    -7 Min-Max =   107 \r\n"},
      {5, {{0, 9.0f}, {12, 9.0f}}, " Max:     9 Min:     5 Min-Max =     4 \r\n"},
  };
  for (int cols : {20, 33}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << cols << " columns, " << c.tail);
      Matrix m(1, cols);
      for (int col = 0; col < cols; ++col) m.set(0, col, c.base);
      for (auto [col, value] : c.cells) m.set(0, col, value);
      std::string text = report(m);
      EXPECT_EQ(text.substr(text.find(" Max:")), c.tail);
    }
  }
}

// From row 10 on, the index takes one more character and the fields move right with it.
TEST(Matrix, TwoDigitRowIndices) {
  RandomSource source;
  Matrix m(11, 1);
  m.fill_random(source);
  std::string text = report(m);
  EXPECT_NE(text.find("\r\nRow:9>24464  Max: 24464 Min: 24464 Min-Max =     0 \r\n"
                      "Row:10> 5705  Max:  5705 Min:  5705 Min-Max =     0 \r\n"),
            std::string::npos)
      << text;
}

// Without rows nothing is drawn; without cells a row prints zero extremes; negative
// dimensions count as 0; get reads 0 and set changes nothing.
TEST(Matrix, DegenerateShapes) {
  struct Case {
    int rows, cols;
    const char* text;
  } const cases[] = {
      {0, 5, "\r\n Matrix \r\n"},
      {0, -5, "\r\n Matrix \r\n"},
      {-3, 4, "\r\n Matrix \r\n"},
      {INT_MIN, INT_MIN, "\r\n Matrix \r\n"},
      {1, 0, "\r\n Matrix \r\nRow:0> Max:     0 Min:     0 Min-Max =     0 \r\n"},
      {2, -7,
       "\r\n Matrix \r\nRow:0> Max:     0 Min:     0 Min-Max =     0 \r\n"
       "Row:1> Max:     0 Min:     0 Min-Max =     0 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols);
    RandomSource source;
    Matrix m(c.rows, c.cols);
    m.fill_random(source);
    m.set(0, 0, 5.0f);
    EXPECT_EQ(m.get(0, 0), 0.0f);
    EXPECT_EQ(report(m), c.text);
    if (c.rows <= 0) {
      EXPECT_EQ(source.next(), 41);
    }
  }
}

// How the estimate compares with what the mappings take is in storage_posix_test.cpp and
// storage_windows_test.cpp; here, only what needs no mapping: negative dimensions count as 0,
// and sizes past 64 bits saturate.
TEST(Matrix, StorageBytesSaturates) {
  constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();
  const machine::Machine& here = machine::process_machine();
  EXPECT_EQ(Matrix::storage_bytes(-1, -9, here), Matrix::storage_bytes(0, 0, here));
  EXPECT_EQ(Matrix::storage_bytes(INT_MAX, INT_MAX, here), kSaturated);
  EXPECT_LT(Matrix::storage_bytes(INT_MAX, 1, here), kSaturated);
  EXPECT_LT(Matrix::storage_bytes(1, INT_MAX, here), kSaturated);
}

// The fill passes the cache by only where the cells are more than twice the last-level cache,
// on either side of that for caches of 32 MiB and of 1 MiB.
TEST(Matrix, StoresCellsNonTemporallyOnlyPastTwiceTheCache) {
  struct Case {
    std::uint64_t cache_bytes;
    int rows, cols;
    StoreMode stores;
  } const cases[] = {
      {32 << 20, 4096, 4096, StoreMode::kCached},         // 64 MiB of cells
      {32 << 20, 4096, 4097, StoreMode::kNonTemporal},    // 16 KiB more
      {32 << 20, 10000, 10000, StoreMode::kNonTemporal},  // 381 MiB
      {1 << 20, 512, 1024, StoreMode::kCached},           // 2 MiB
      {1 << 20, 513, 1024, StoreMode::kNonTemporal},      // 4 KiB more
      {1 << 20, 0, 1 << 30, StoreMode::kCached},          // no cells
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols << ", cache " << c.cache_bytes);
    machine::Machine machine = machine::process_machine();
    machine.last_level_cache_bytes = c.cache_bytes;
    EXPECT_EQ(Matrix::cell_stores_for(c.rows, c.cols, machine), c.stores);
  }
}

// The storage lays out the row minima, the row maxima and the row table before the rows, in
// that order, each as long as its count asks: what storage_bytes() costs is this layout's.
TEST(Matrix, StorageArraysComeInTheOrderOfTheLayout) {
  const std::array<storage::ArrayRun, Matrix::kStorageArrays> expected = {{
      {1, 3 * sizeof(float)},
      {1, 3 * sizeof(float)},
      {1, 3 * sizeof(float*)},
      {3, 5 * sizeof(float)},
  }};
  EXPECT_EQ(Matrix::storage_arrays(3, 5), expected);
}

}  // namespace
