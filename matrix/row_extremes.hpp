// SPDX-License-Identifier: MIT
// A row's smallest and largest cell, as a left-to-right scan with strict comparisons finds
// them: of equal values the first stays, and NaN never replaces an extreme.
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

// The extremes of two runs of cells together; of no cells, a smallest above and a largest below
// every cell leave the other run's.
inline Extremes merged(Extremes first, Extremes second) {
  return {second.smallest < first.smallest ? second.smallest : first.smallest,
          second.largest > first.largest ? second.largest : first.largest};
}

// The extremes of cell[0] ... cell[count - 1], count at least 1.
inline Extremes scan_extremes(const float* cell, std::size_t count) {
  Extremes extremes{cell[0], cell[0]};
  for (std::size_t c = 1; c < count; ++c) take_in(cell[c], extremes.smallest, extremes.largest);
  return extremes;
}

}  // namespace matrix
