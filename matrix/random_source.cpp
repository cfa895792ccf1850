// SPDX-License-Identifier: MIT
// The process's one generator, and its fill by the widest kernel the processor has.
#include "matrix/random_source.hpp"

#include "matrix/fill_kernels.hpp"

namespace matrix {
namespace {

detail::FillKernel chosen_fill() {
  static const detail::FillKernel chosen = [] {
    detail::FillKernel widest = detail::fill_cells;
    for (const detail::FillVariant& variant : detail::fill_variants()) {
      if (variant.runs_here) widest = variant.fill;
    }
    return widest;
  }();
  return chosen;
}

}  // namespace

Extremes RandomSource::fill(float* out, std::size_t count) {
  return chosen_fill()(state_, out, count);
}

RandomSource& process_random_source() {
  static RandomSource source;
  return source;
}

}  // namespace matrix
