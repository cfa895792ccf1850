// SPDX-License-Identifier: MIT
// Drawing a row's cells several at a time with GCC's and clang's vector extensions: lanes of
// the generator side by side, each a fixed number of steps ahead of the one before it. The
// baseline where the target has vector registers.
#include <cstring>

#include "matrix/fill_cells.hpp"
#include "matrix/generator.hpp"

namespace matrix::detail {
namespace {

// Two vectors of four lanes, whose multiplications overlap: eight draws a step, in the order
// that eight calls of next() would give them.
constexpr std::size_t kWidth = 4;
constexpr std::size_t kVectors = 2;
constexpr std::size_t kFillLanes = kWidth * kVectors;
using States = std::uint32_t __attribute__((vector_size(kWidth * sizeof(std::uint32_t))));
using Draws = std::int32_t __attribute__((vector_size(kWidth * sizeof(std::int32_t))));
using Cells = float __attribute__((vector_size(kWidth * sizeof(float))));

}  // namespace

// The extremes are taken as the draws are made, while they are still in registers: a second
// pass over the row would read it all again. Of whole numbers, with no NaN and no -0, the
// smallest and largest are the same in whatever order they are met. The cells after the last
// whole step go the scalar variant's way.
Extremes FillCells::vector(std::uint32_t& state, float* out, std::size_t count, StoreMode stores) {
  constexpr generator::Step kLaneStride = generator::steps(kFillLanes);
  std::size_t blocks = count / kFillLanes;
  Extremes drawn{generator::kMax + 1.0f, -1.0f};
  if (blocks == 0) return scalar(state, out, count, stores);
  States lanes[kVectors];
  std::uint32_t lane_state = state;
  for (States& lane : lanes) {
    for (std::size_t k = 0; k < kWidth; ++k) {
      lane[k] = lane_state = generator::kOneStep.apply(lane_state);
    }
  }
  Cells smallest[kVectors];
  Cells largest[kVectors];
  for (std::size_t v = 0; v < kVectors; ++v) {
    smallest[v] = Cells{} + drawn.smallest;
    largest[v] = Cells{} + drawn.largest;
  }
  for (std::size_t block = 0; block < blocks; ++block, out += kFillLanes) {
    for (std::size_t v = 0; v < kVectors; ++v) {
      // What draw() takes of each state: bits 16 to 30.
      auto draws = reinterpret_cast<Draws>((lanes[v] >> 16) & 0x7FFFu);
      Cells cells = __builtin_convertvector(draws, Cells);
      std::memcpy(out + v * kWidth, &cells, sizeof cells);
      smallest[v] = cells < smallest[v] ? cells : smallest[v];
      largest[v] = cells > largest[v] ? cells : largest[v];
      lanes[v] = lanes[v] * kLaneStride.multiplier + kLaneStride.increment;
    }
  }
  for (std::size_t v = 0; v < kVectors; ++v) {
    for (std::size_t k = 0; k < kWidth; ++k) {
      drawn = merged(drawn, {smallest[v][k], largest[v][k]});
    }
  }
  state = generator::steps(blocks * kFillLanes).apply(state);
  return merged(drawn, scalar(state, out, count % kFillLanes, stores));
}

}  // namespace matrix::detail
