// SPDX-License-Identifier: MIT
// End to end on every system: the built program, given bytes on standard input, compared
// byte for byte with the output it must print and the status it must end with.
#include <gtest/gtest.h>

#include <string>

#include "tests/program.hpp"

namespace {

using program::kHeading;
using program::kPrompts;
using program::kTwoByThree;

constexpr const char* kEightByThree =
    "Row:0>   41 18467  6334  Max: 18467 Min:    41 Min-Max = 18426 \r\n"
    "Row:1>26500 19169 15724  Max: 26500 Min: 15724 Min-Max = 10776 \r\n"
    "Row:2>11478 29358 26962  Max: 29358 Min: 11478 Min-Max = 17880 \r\n"
    "Row:3>24464  5705 28145  Max: 28145 Min:  5705 Min-Max = 22440 \r\n"
    "Row:4>23281 16827  9961  Max: 23281 Min:  9961 Min-Max = 13320 \r\n"
    "Row:5>  491  2995 11942  Max: 11942 Min:   491 Min-Max = 11451 \r\n"
    "Row:6> 4827  5436 32391  Max: 32391 Min:  4827 Min-Max = 27564 \r\n"
    "Row:7>14604  3902   153  Max: 14604 Min:   153 Min-Max = 14451 \r\n";
constexpr const char* kOneEmptyRow = "Row:0> Max:     0 Min:     0 Min-Max =     0 \r\n";

TEST(Program, PrintsTheReport) {
  struct Case {
    const char* input;
    std::string rows;  // the report after its heading
  } const cases[] = {
      {"2\n3\n", kTwoByThree},
      {"2 3\n", kTwoByThree},
      {"  \n\n\t 2\n\n   3", kTwoByThree},
      {"2\r\n3\r\n", kTwoByThree},
      {"010\n0x3\n", kEightByThree},
      {"1\n1\n", "Row:0>   41  Max:    41 Min:    41 Min-Max =     0 \r\n"},
      {"abc\n2\n", ""},
      {"0\n99\n", ""},
      {"-3\n4\n", ""},
      {"", ""},
      {"2\nx\n", std::string(kOneEmptyRow) + "Row:1> Max:     0 Min:     0 Min-Max =     0 \r\n"},
      {"1\n", kOneEmptyRow},
      {"1\x1a"
       "3\n",
       kOneEmptyRow},
      {"1\n-3\n", kOneEmptyRow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    program::Outcome result = program::run(c.input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kPrompts + std::string(kHeading) + c.rows);
    EXPECT_EQ(result.err, "");
  }
}

// A matrix that no process could hold is refused, whatever the machine.
TEST(Program, RefusesAMatrixBeyondAnyMemory) {
  program::Outcome result = program::run("99999999999 99999999999\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(program::same_output(result.out, kPrompts));
  EXPECT_EQ(result.err, "matrix-report: not enough memory for a 2147483647 x 2147483647 matrix\n");
}

// A matrix larger than a 32-bit process can address beside the program itself, though its
// 4.29 GB are below SIZE_MAX, is refused before any of it is touched: its mappings find no
// room.
TEST(Program, RefusesAMatrixBeyondA32BitAddressSpace) {
  if (sizeof(void*) > 4) {
    GTEST_SKIP() << "a 64-bit process can address the matrix: the machine's memory decides";
  }
  program::Outcome result = program::run_counted("42000 25550\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out_bytes, std::string(kPrompts).size());
  EXPECT_EQ(result.err, "matrix-report: not enough memory for a 42000 x 25550 matrix\n");
  EXPECT_TRUE(program::touched_no_storage(result.peak_kib)) << result.peak_kib << " KiB";
}

}  // namespace
