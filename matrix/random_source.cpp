// SPDX-License-Identifier: MIT
// The process's one generator, and its fill by the widest kernel the processor has.
#include "matrix/random_source.hpp"

#include "matrix/fill_cells.hpp"

namespace matrix {

Extremes RandomSource::fill(float* out, std::size_t count, StoreMode stores) {
  return detail::FillVariants::in_use()(state_, out, count, stores);
}

RandomSource& process_random_source() {
  static RandomSource source;
  return source;
}

}  // namespace matrix
