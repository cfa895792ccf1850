// SPDX-License-Identifier: MIT
// Inside the number format, for its source files and their tests: the kernel that writes a run
// of cells whose values the lookup table holds, in each SIMD variant this build has, one source
// file a variant.
#pragma once

#include <cstddef>
#include <span>

#include "cpu/features.hpp"
#include "cpu/variants.hpp"

namespace format::detail {

// Writes `count` cells, each as the first 6 bytes of its lookup table entry, and returns the
// end of the last, where every value is one of the table's whole numbers; up to 2 bytes past
// that end may be written. Returns nullptr where one is not, having written what it may have.
using WriteCellsKernel = char* (*)(const float* values, std::size_t count, char* out);

// Each cell checked and copied from the table in turn: write_cells_scalar.cpp, in every build.
char* write_cells_scalar(const float* values, std::size_t count, char* out);
// The run checked four cells a step, then copied from the table: write_cells_vector.cpp, in
// builds whose target has vector registers.
char* write_cells_vector(const float* values, std::size_t count, char* out);
// The digits computed sixteen cells a step: write_cells_avx2.cpp, in builds that have that
// variant.
char* write_cells_avx2(const float* values, std::size_t count, char* out);

// The baseline variant, which every processor the target covers runs: vector where the target
// has vector registers, scalar elsewhere.
inline char* write_cells_baseline(const float* values, std::size_t count, char* out) {
  if constexpr (cpu::kHasVectorVariant) {
    return write_cells_vector(values, count, out);
  } else {
    return write_cells_scalar(values, count, out);
  }
}

using WriteCellsVariant = cpu::Variant<WriteCellsKernel>;

// Every variant this build has, narrowest first. The processor's features are read at the
// first call.
inline std::span<const WriteCellsVariant> write_cells_variants() {
  static const cpu::VariantTable<WriteCellsKernel> variants = [] {
    cpu::VariantTable<WriteCellsKernel> table;
    table.add({"scalar", true, write_cells_scalar});
    if constexpr (cpu::kHasVectorVariant) table.add({"vector", true, write_cells_vector});
    if constexpr (cpu::kHasAvx2Variant) table.add({"avx2", cpu::has_avx2(), write_cells_avx2});
    return table;
  }();
  return variants.rows();
}

// The kernel that format_cells() uses: the widest of write_cells_variants() that the processor
// runs, dispatched to at the first call.
WriteCellsKernel write_cells_kernel_in_use();

}  // namespace format::detail
