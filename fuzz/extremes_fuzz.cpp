// SPDX-License-Identifier: MIT
// Fuzzes the row extremes: on any row, the lanes that find_extremes scans side by side must
// find the very bits that a plain left-to-right scan finds, NaN, the two zeros, infinities and
// ties at any lane included. The first byte chooses how the rest makes the row: as raw float
// bits, four bytes a cell, or one byte a cell from values that tie and sort awkwardly.
#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz/check.hpp"
#include "matrix/row_extremes.hpp"

namespace {

std::vector<float> row_from(const std::uint8_t* data, std::size_t size) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  static const float kAwkward[] = {0.0f,   -0.0f, kNan,     -kNan,    kInf,    -kInf,
                                   1.0f,   -1.0f, FLT_MIN,  -FLT_MIN, FLT_MAX, -FLT_MAX,
                                   1e-45f, 2.0f,  32767.0f, 5.0f};
  std::vector<float> row;
  if (size < 2) return row;
  if (data[0] % 2 == 0) {
    for (std::size_t i = 1; i < size; ++i) row.push_back(kAwkward[data[i] % 16]);
  } else {
    for (std::size_t i = 1; i + 4 <= size; i += 4) {
      std::uint32_t bits;
      std::memcpy(&bits, data + i, sizeof bits);
      row.push_back(std::bit_cast<float>(bits));
    }
  }
  return row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<float> row = row_from(data, size);
  if (row.empty()) return 0;
  matrix::Extremes fast = matrix::find_extremes(row.data(), row.size());
  matrix::Extremes plain = matrix::scan_extremes(row.data(), row.size());
  FUZZ_CHECK(std::bit_cast<std::uint32_t>(fast.smallest) ==
             std::bit_cast<std::uint32_t>(plain.smallest));
  FUZZ_CHECK(std::bit_cast<std::uint32_t>(fast.largest) ==
             std::bit_cast<std::uint32_t>(plain.largest));
  return 0;
}
