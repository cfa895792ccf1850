// SPDX-License-Identifier: MIT
// The generator's rule: a linear congruential step on a 32-bit state, the draw taken from a
// state, and any number of steps made one multiply-add, so that lanes drawn side by side can
// each jump ahead of the one before.
#pragma once

#include <cstdint>

namespace matrix::generator {

// Draws lie in 0 ... kMax.
inline constexpr int kMax = 32767;

// One or more steps of the generator, which together are again one multiply-add modulo 2^32.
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

// state * 214013 + 2531011 modulo 2^32.
inline constexpr Step kOneStep{214013u, 2531011u};

// What a state gives: its bits 16 to 30.
constexpr int draw(std::uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFFu); }

// `count` steps in one.
constexpr Step steps(std::uint64_t count) {
  Step result{1u, 0u};
  for (Step power = kOneStep; count != 0; count >>= 1, power = power.then(power)) {
    if (count & 1) result = result.then(power);
  }
  return result;
}

}  // namespace matrix::generator
