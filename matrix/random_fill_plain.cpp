// SPDX-License-Identifier: MIT
// Drawing a row's cells one at a time, where the compiler has no vector extensions or the
// plain code is asked for.
#include "matrix/random_source.hpp"

namespace matrix {

Extremes RandomSource::fill(float* out, std::size_t count) {
  Extremes drawn{kMax + 1.0f, -1.0f};
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = static_cast<float>(next());
    take_in(out[i], drawn.smallest, drawn.largest);
  }
  return drawn;
}

}  // namespace matrix
