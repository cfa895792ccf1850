// SPDX-License-Identifier: MIT
// The process's one generator, and its fill by the widest kernel the processor has.
#include "matrix/random_source.hpp"

#include "cpu/variants.hpp"
#include "matrix/fill_cells.hpp"

namespace matrix {

detail::FillKernel detail::fill_kernel_in_use() {
  static const FillKernel chosen = cpu::dispatch(fill_variants());
  return chosen;
}

Extremes RandomSource::fill(float* out, std::size_t count, Stores stores) {
  return detail::fill_kernel_in_use()(state_, out, count, stores);
}

RandomSource& process_random_source() {
  static RandomSource source;
  return source;
}

}  // namespace matrix
