// SPDX-License-Identifier: MIT
// Inside the number format, for its source files and their tests: the kernel that writes a run
// of cells from the lookup table, in each SIMD variant this build has, one source file a
// variant.
#pragma once

#include <cstddef>
#include <span>

#include "cpu/features.hpp"
#include "cpu/variants.hpp"

namespace format::detail {

// Writes `count` cells from the lookup table, each its entry's first 6 bytes, and returns the
// end of the last, where every value is one of the table's whole numbers; up to 2 bytes past
// that end may be written. Returns nullptr where one is not, having written what it may have.
using LookupCells = char* (*)(const float* values, std::size_t count, char* out);

// The builtin variant: lookup_cells_scalar.cpp or lookup_cells_vector.cpp.
char* format_lookup_cells(const float* values, std::size_t count, char* out);
// Sixteen cells a step: lookup_cells_avx2.cpp, in builds that have that variant.
char* format_lookup_cells_avx2(const float* values, std::size_t count, char* out);

using LookupCellsVariant = cpu::Variant<LookupCells>;

// Every variant this build has, the builtin one first and the widest last. The processor's
// features are read at the first call.
inline std::span<const LookupCellsVariant> lookup_cells_variants() {
  if constexpr (cpu::kHasAvx2Variant) {
    static const LookupCellsVariant variants[] = {
        {cpu::kBuiltinVariant, true, format_lookup_cells},
        {"avx2", cpu::has_avx2(), format_lookup_cells_avx2}};
    return variants;
  } else {
    static const LookupCellsVariant variants[] = {
        {cpu::kBuiltinVariant, true, format_lookup_cells}};
    return variants;
  }
}

// The kernel that format_cells() uses: the widest of lookup_cells_variants() that the
// processor runs, dispatched to at the first call.
LookupCells lookup_cells_in_use();

}  // namespace format::detail
