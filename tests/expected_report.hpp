// SPDX-License-Identifier: MIT
// What the program prints for the common replies, written out by hand once for every test,
// and the length of any report it prints.
#pragma once

#include <cstdint>
#include <string>

namespace expected {

inline constexpr const char* kPrompts = "\r\nRow ?:\r\nCol ?:";
inline constexpr const char* kHeading = "\r\n Matrix \r\n";
// The rows of a 2 x 3 matrix filled by the generator's first six draws.
inline constexpr const char* kTwoByThree =
    "Row:0>   41 18467  6334  Max: 18467 Min:    41 Min-Max = 18426 \r\n"
    "Row:1>26500 19169 15724  Max: 26500 Min: 15724 Min-Max = 10776 \r\n";

// The bytes of the prompts and the report for a rows x cols matrix, cols at least 1: every
// number the fill draws, and every difference of two, takes a field of five. Each row line is
// "Row:", its index, ">", six bytes a cell, then " Max: ", " Min: " and " Min-Max = " with a
// field each, a space and CR LF.
inline std::uint64_t output_bytes(std::uint64_t rows, std::uint64_t cols) {
  std::uint64_t bytes = std::string(kPrompts).size() + std::string(kHeading).size();
  bytes += rows * (4 + 1 + 6 * cols + 6 + 5 + 6 + 5 + 11 + 5 + 3);
  // The indices' digits: one for each row, one more for each from 10 on, and so on.
  for (std::uint64_t from = 1; from <= rows; from *= 10) bytes += rows - (from == 1 ? 0 : from);
  return bytes;
}

}  // namespace expected
