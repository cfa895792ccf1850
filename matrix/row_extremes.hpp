// SPDX-License-Identifier: MIT
// A row's smallest and largest cell, as a left-to-right scan with strict comparisons finds
// them: of equal values the first stays, and NaN never replaces an extreme. find_extremes
// gives the same result faster where the compiler has vector extensions; one source file for
// each kind of code defines it, and CMake picks the one this build uses.
#pragma once

#include <cstddef>

namespace matrix {

struct Extremes {
  float smallest;
  float largest;
};

// Takes `value` into a running minimum and maximum: it only replaces an extreme that it
// strictly passes, so NaN never does, and of equal values the first stays.
inline void take_in(float value, float& smallest, float& largest) {
  smallest = value < smallest ? value : smallest;
  largest = value > largest ? value : largest;
}

// The extremes of cell[0] ... cell[count - 1], count at least 1, found the plain way.
inline Extremes scan_extremes(const float* cell, std::size_t count) {
  Extremes extremes{cell[0], cell[0]};
  for (std::size_t c = 1; c < count; ++c) take_in(cell[c], extremes.smallest, extremes.largest);
  return extremes;
}

// What scan_extremes finds, found as fast as this build can.
Extremes find_extremes(const float* cell, std::size_t count);

}  // namespace matrix
