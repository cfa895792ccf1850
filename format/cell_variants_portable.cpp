// SPDX-License-Identifier: MIT
// The ways of writing tabled cells on processors this program has no wider kernels for, and
// where the plain code is asked for: the build's own alone.
#include "format/field_table.hpp"

namespace format::detail {

std::span<const TabledCellsVariant> tabled_cells_variants() {
  static const TabledCellsVariant variants[] = {{"baseline", true, format_tabled_cells}};
  return variants;
}

}  // namespace format::detail
