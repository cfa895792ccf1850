// SPDX-License-Identifier: MIT
// Row extremes found several lanes at a time with GCC's and clang's vector extensions.
#include <cmath>
#include <cstring>

#include "matrix/row_extremes.hpp"

namespace matrix {
namespace {

// Lanes scanned side by side as two vectors of four floats, which GCC and clang lower to the
// target's SIMD minimum and maximum, where eight scalar lanes stayed scalar.
constexpr std::size_t kWidth = 4;
constexpr std::size_t kVectors = 2;
constexpr std::size_t kScanLanes = kWidth * kVectors;
using Lanes = float __attribute__((vector_size(kWidth * sizeof(float))));

// True where every lane that ended on zero holds the same zero as `extreme`. Equal floats
// are the same bits except +0 and -0, so this is all that could tell the scan's first
// equal value from another lane's.
bool same_zero(float extreme, const float (&lanes)[kScanLanes]) {
  for (float lane : lanes) {
    if (lane == extreme && std::signbit(lane) != std::signbit(extreme)) return false;
  }
  return true;
}

}  // namespace

// Every lane starts from cell[0], so a NaN there stays the result as it does in the scan.
Extremes find_extremes(const float* cell, std::size_t count) {
  if (count < 2 * kScanLanes) return scan_extremes(cell, count);
  // Set lane by lane: adding cell[0] to zeros would turn a first cell of -0 into +0.
  Lanes first;
  for (std::size_t k = 0; k < kWidth; ++k) first[k] = cell[0];
  Lanes smallest[kVectors] = {first, first};
  Lanes largest[kVectors] = {first, first};
  std::size_t c = 1;
  for (; c + kScanLanes <= count; c += kScanLanes) {
    for (std::size_t v = 0; v < kVectors; ++v) {
      Lanes values;
      std::memcpy(&values, cell + c + v * kWidth, sizeof values);
      // Lane by lane what take_in does.
      smallest[v] = values < smallest[v] ? values : smallest[v];
      largest[v] = values > largest[v] ? values : largest[v];
    }
  }
  float lane_smallest[kScanLanes];
  float lane_largest[kScanLanes];
  std::memcpy(lane_smallest, smallest, sizeof lane_smallest);
  std::memcpy(lane_largest, largest, sizeof lane_largest);
  for (std::size_t k = 0; c < count; ++c, ++k) take_in(cell[c], lane_smallest[k], lane_largest[k]);
  Extremes extremes{lane_smallest[0], lane_largest[0]};
  for (std::size_t k = 1; k < kScanLanes; ++k) {
    if (lane_smallest[k] < extremes.smallest) extremes.smallest = lane_smallest[k];
    if (lane_largest[k] > extremes.largest) extremes.largest = lane_largest[k];
  }
  if (!same_zero(extremes.smallest, lane_smallest) || !same_zero(extremes.largest, lane_largest)) {
    return scan_extremes(cell, count);
  }
  return extremes;
}

}  // namespace matrix
