// SPDX-License-Identifier: MIT
// Row extremes where the compiler has no vector extensions, or the plain code is asked for.
#include "matrix/row_extremes.hpp"

namespace matrix {

Extremes find_extremes(const float* cell, std::size_t count) { return scan_extremes(cell, count); }

}  // namespace matrix
