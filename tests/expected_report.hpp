// SPDX-License-Identifier: MIT
// What the program prints for the common replies, written out by hand once for every test.
#pragma once

namespace expected {

inline constexpr const char* kPrompts = "\r\nRow ?:\r\nCol ?:";
inline constexpr const char* kHeading = "\r\n Matrix \r\n";
// The rows of a 2 x 3 matrix filled by the generator's first six draws.
inline constexpr const char* kTwoByThree =
    "Row:0>   41 18467  6334  Max: 18467 Min:    41 Min-Max = 18426 \r\n"
    "Row:1>26500 19169 15724  Max: 26500 Min: 15724 Min-Max = 10776 \r\n";

}  // namespace expected
