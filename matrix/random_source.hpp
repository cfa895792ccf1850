// SPDX-License-Identifier: MIT
// The pseudo-random source that fills the matrix: a linear congruential generator that is
// never seeded, so every run draws 41, 18467, 6334, 26500, ... and the same replies always
// give the same report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "matrix/generator.hpp"
#include "matrix/row_extremes.hpp"

namespace matrix {

// How a fill's cells are stored: through the cache, or with non-temporal stores, which pass it
// by, for cells that will not be read again before they would have left it.
enum class StoreMode { kCached, kNonTemporal };

class RandomSource {
 public:
  // Draws lie in 0 ... kMax.
  static constexpr int kMax = generator::kMax;

  // The next draw: the state steps as state * 214013 + 2531011 modulo 2^32, and the draw is
  // bits 16 to 30 of the new state.
  int next() {
    state_ = generator::kOneStep.apply(state_);
    return generator::draw(state_);
  }

  // Stores the next `count` draws in `out`, as `count` calls of next() would, and returns the
  // smallest and the largest of them; of no draws, a smallest above and a largest below every
  // draw. Many at a time, as widely as the processor allows; `stores` says whether the cells
  // may be stored non-temporally, where the processor can store so.
  Extremes fill(float* out, std::size_t count, StoreMode stores = StoreMode::kCached);

 private:
  std::uint32_t state_ = 1;
};

// The one generator of the process, which Matrix::fill_random() draws from: it starts at the
// sequence's first draw when the process starts, and each fill goes on where the last stopped.
// A test that needs the first draws again gives it a fresh RandomSource.
RandomSource& process_random_source();

}  // namespace matrix
