// SPDX-License-Identifier: MIT
// Inside the number format, for its source files and their tests: the kernel that writes a run
// of tabled cells, in each way this build has, one source file a way.
#pragma once

#include <cstddef>
#include <span>

#include "cpu/features.hpp"
#include "cpu/variants.hpp"
#include "cpu/ways.hpp"

namespace format::detail {

// Writes `count` cells from the table, each its entry's first 6 bytes, and returns the end of
// the last, where every value is one of the table's whole numbers; up to 2 bytes past that end
// may be written. Returns nullptr where one is not, having written what it may have.
using TabledCells = char* (*)(const float* values, std::size_t count, char* out);

// The build's own way: tabled_cells_plain.cpp or tabled_cells_vector.cpp.
char* format_tabled_cells(const float* values, std::size_t count, char* out);
// Sixteen cells a step: tabled_cells_avx2.cpp, in builds that have that way.
char* format_tabled_cells_avx2(const float* values, std::size_t count, char* out);

using TabledCellsVariant = cpu::Variant<TabledCells>;

// Every way this build has, its own first and the widest last. The processor's features are
// read at the first call.
inline std::span<const TabledCellsVariant> tabled_cells_variants() {
  if constexpr (cpu::kHasAvx2Way) {
    static const TabledCellsVariant ways[] = {{cpu::kOwnWay, true, format_tabled_cells},
                                              {"avx2", cpu::has_avx2(), format_tabled_cells_avx2}};
    return ways;
  } else {
    static const TabledCellsVariant ways[] = {{cpu::kOwnWay, true, format_tabled_cells}};
    return ways;
  }
}

// The kernel that format_cells() uses: the widest of tabled_cells_variants() that the
// processor runs, chosen at the first call.
TabledCells tabled_cells_in_use();

}  // namespace format::detail
