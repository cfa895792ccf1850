// SPDX-License-Identifier: MIT
// The pseudo-random source that fills the matrix: a linear congruential generator that is
// never seeded, so every run draws 41, 18467, 6334, 26500, ... and the same replies always
// give the same report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "matrix/row_extremes.hpp"

namespace matrix {

class RandomSource {
 public:
  // Draws lie in 0 ... kMax.
  static constexpr int kMax = 32767;

  // The next draw: the state steps as state * 214013 + 2531011 modulo 2^32, and the draw is
  // bits 16 to 30 of the new state.
  int next() {
    state_ = kOneStep.apply(state_);
    return draw(state_);
  }

  // Stores the next `count` draws in `out`, as `count` calls of next() would, and returns the
  // smallest and the largest of them; of no draws, a smallest above and a largest below every
  // draw. Several at a time where the compiler has vector extensions; one source file for each
  // kind of code defines it, and CMake picks the one this build uses.
  Extremes fill(float* out, std::size_t count);

 private:
  // One or more steps of the generator, which together are again one multiply-add.
  struct Step {
    std::uint32_t multiplier;
    std::uint32_t increment;

    constexpr std::uint32_t apply(std::uint32_t state) const {
      return state * multiplier + increment;
    }
    // This step, then `next`.
    constexpr Step then(Step next) const {
      return {multiplier * next.multiplier, increment * next.multiplier + next.increment};
    }
  };
  static constexpr Step kOneStep{214013u, 2531011u};

  static constexpr int draw(std::uint32_t state) {
    return static_cast<int>((state >> 16) & 0x7FFFu);
  }
  // `count` steps in one.
  static constexpr Step steps(std::uint64_t count) {
    Step result{1u, 0u};
    for (Step power = kOneStep; count != 0; count >>= 1, power = power.then(power)) {
      if (count & 1) result = result.then(power);
    }
    return result;
  }

  std::uint32_t state_ = 1;
};

// The one generator of the process, which Matrix::fill_random() draws from: it starts at the
// sequence's first draw when the process starts, and each fill goes on where the last stopped.
// A test that needs the first draws again gives it a fresh RandomSource.
RandomSource& process_random_source();

}  // namespace matrix
