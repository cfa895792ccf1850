// SPDX-License-Identifier: MIT
// Drawing many values at once: independent lanes, each a fixed number of steps apart.
#include "matrix/random_source.hpp"

#include <cstring>

namespace matrix {
namespace {

// Lanes drawn side by side as two vectors of four, which GCC and clang lower to the target's
// SIMD instructions (four is what every x86-64 register holds): eight scalar lanes, which the
// compiler did not vectorise, took a third longer a draw.
constexpr std::size_t kWidth = 4;
constexpr std::size_t kVectors = 2;
constexpr std::size_t kLanes = kWidth * kVectors;
using StateLanes = std::uint32_t __attribute__((vector_size(kWidth * 4)));
using DrawLanes = std::int32_t __attribute__((vector_size(kWidth * 4)));
using CellLanes = float __attribute__((vector_size(kWidth * 4)));

}  // namespace

void RandomSource::fill(float* out, std::size_t count) {
  std::size_t blocks = count / kLanes;
  if (blocks > 0) {
    constexpr Step kLaneStride = steps(kLanes);
    StateLanes lanes[kVectors];
    std::uint32_t state = state_;
    for (StateLanes& vector : lanes) {
      for (std::size_t k = 0; k < kWidth; ++k) vector[k] = state = kOneStep.apply(state);
    }
    for (std::size_t block = 0; block < blocks; ++block) {
      for (StateLanes& vector : lanes) {
        // Bits 16 to 30 of each state, as draw() takes them; they fit an int exactly.
        auto draws = __builtin_convertvector((vector >> 16) & 0x7FFFu, DrawLanes);
        auto cells = __builtin_convertvector(draws, CellLanes);
        std::memcpy(out, &cells, sizeof cells);
        out += kWidth;
        vector = vector * kLaneStride.multiplier + kLaneStride.increment;
      }
    }
    state_ = steps(blocks * kLanes).apply(state_);
  }
  for (std::size_t i = 0; i < count % kLanes; ++i) out[i] = static_cast<float>(next());
}

}  // namespace matrix
