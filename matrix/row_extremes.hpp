// SPDX-License-Identifier: MIT
// A row's smallest and largest cell, as a left-to-right scan with strict comparisons finds
// them: of equal values the first stays, and NaN never replaces an extreme.
#pragma once

#include <cstddef>

#include "report/report.hpp"

namespace matrix {

using report::Extremes;

// Widens `extremes` to take in `value`: it only replaces an extreme that it strictly passes,
// so NaN never does, and of equal values the first stays.
inline void widen(Extremes& extremes, float value) {
  extremes.smallest = value < extremes.smallest ? value : extremes.smallest;
  extremes.largest = value > extremes.largest ? value : extremes.largest;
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
  for (std::size_t c = 1; c < count; ++c) widen(extremes, cell[c]);
  return extremes;
}

}  // namespace matrix
