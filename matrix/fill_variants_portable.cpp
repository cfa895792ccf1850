// SPDX-License-Identifier: MIT
// The ways of drawing cells on processors this program has no wider kernels for, and where the
// plain code is asked for: the build's own alone.
#include "matrix/fill_kernels.hpp"

namespace matrix::detail {

std::span<const FillVariant> fill_variants() {
  static const FillVariant variants[] = {{"baseline", true, fill_cells}};
  return variants;
}

}  // namespace matrix::detail
