// SPDX-License-Identifier: MIT
// Drawing many values at once: independent lanes, each a fixed number of steps apart; and the
// process's one generator.
#include "matrix/random_source.hpp"

namespace matrix {
namespace {

// Independent lanes drawn side by side, so that the multiplications overlap.
constexpr std::size_t kFillLanes = 8;

}  // namespace

RandomSource& process_random_source() {
  static RandomSource source;
  return source;
}

void RandomSource::fill(float* out, std::size_t count) {
  std::size_t blocks = count / kFillLanes;
  if (blocks > 0) {
    constexpr Step kLaneStride = steps(kFillLanes);
    std::uint32_t lanes[kFillLanes];
    std::uint32_t state = state_;
    for (std::uint32_t& lane : lanes) lane = state = kOneStep.apply(state);
    for (std::size_t block = 0; block < blocks; ++block, out += kFillLanes) {
      for (std::size_t k = 0; k < kFillLanes; ++k) {
        out[k] = static_cast<float>(draw(lanes[k]));
        lanes[k] = kLaneStride.apply(lanes[k]);
      }
    }
    state_ = steps(blocks * kFillLanes).apply(state_);
  }
  for (std::size_t i = 0; i < count % kFillLanes; ++i) out[i] = static_cast<float>(next());
}

}  // namespace matrix
