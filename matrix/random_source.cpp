// SPDX-License-Identifier: MIT
// Drawing many values at once: independent lanes, each a fixed number of steps apart.
#include "matrix/random_source.hpp"

namespace matrix {
namespace {

// Independent lanes drawn side by side, so that the multiplications overlap.
constexpr std::size_t kLanes = 8;

}  // namespace

void RandomSource::fill(float* out, std::size_t count) {
  std::size_t blocks = count / kLanes;
  if (blocks > 0) {
    constexpr Step kLaneStride = steps(kLanes);
    std::uint32_t lanes[kLanes];
    std::uint32_t state = state_;
    for (std::uint32_t& lane : lanes) lane = state = kOneStep.apply(state);
    for (std::size_t block = 0; block < blocks; ++block, out += kLanes) {
      for (std::size_t k = 0; k < kLanes; ++k) {
        out[k] = static_cast<float>(draw(lanes[k]));
        lanes[k] = kLaneStride.apply(lanes[k]);
      }
    }
    state_ = steps(blocks * kLanes).apply(state_);
  }
  for (std::size_t i = 0; i < count % kLanes; ++i) out[i] = static_cast<float>(next());
}

}  // namespace matrix
