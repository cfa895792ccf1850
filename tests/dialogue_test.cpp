// SPDX-License-Identifier: MIT
// The run prints a matrix that fits the memory limit and refuses one that does not.
#include "app/dialogue.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "matrix/matrix.hpp"

namespace {

struct Outcome {
  std::optional<std::string> failure;
  std::string output;
};

Outcome run(std::string_view input, std::uint64_t memory_limit) {
  console::TextInput in(input);
  console::TextOutput out;
  std::optional<std::string> failure = app::run_dialogue(in, out, memory_limit);
  return {failure, out.collected()};
}

TEST(Dialogue, PrintsAMatrixThatFitsTheLimitExactly) {
  Outcome result = run("2 3\n", matrix::Matrix::storage_bytes(2, 3));
  EXPECT_EQ(result.failure, std::nullopt);
  EXPECT_EQ(result.output,
            "\r\nRow ?:\r\nCol ?:\r\n Matrix \r\n"
            "Row:0>   41 18467  6334  Max: 18467 Min:    41 Min-Max = 18426 \r\n"
            "Row:1>26500 19169 15724  Max: 26500 Min: 15724 Min-Max = 10776 \r\n");
}

TEST(Dialogue, RefusesAMatrixOneByteOverTheLimit) {
  Outcome result = run("2 3\n", matrix::Matrix::storage_bytes(2, 3) - 1);
  EXPECT_EQ(result.failure, "not enough memory for a 2 x 3 matrix");
  EXPECT_EQ(result.output, "\r\nRow ?:\r\nCol ?:");
}

}  // namespace
