// The pseudo-random source that fills the matrix: a linear congruential generator that is
// never seeded, so every run draws 41, 18467, 6334, 26500, ... and the same replies always
// give the same report.
#pragma once

#include <cstdint>

namespace matrix {

class RandomSource {
 public:
  // Draws lie in 0 ... kMax.
  static constexpr int kMax = 32767;

  // The next draw: the state steps as state * 214013 + 2531011 modulo 2^32, and the draw is
  // bits 16 to 30 of the new state.
  int next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

 private:
  std::uint32_t state_ = 1;
};

}  // namespace matrix
