// SPDX-License-Identifier: MIT
// The process's one generator, and its fill by the widest kernel the processor has.
#include "matrix/random_source.hpp"

#include "cpu/variants.hpp"
#include "matrix/fill_kernels.hpp"

namespace matrix {
namespace {

detail::FillKernel chosen_fill() {
  static const detail::FillKernel chosen = cpu::widest_kernel(detail::fill_variants());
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
