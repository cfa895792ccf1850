// SPDX-License-Identifier: MIT
// Inside the number format, for its source files and their tests: the kernel that writes a run
// of cells whose values the lookup table holds, in each SIMD variant this build has, one source
// file a variant.
#pragma once

#include <cstddef>

#include "cpu/variants.hpp"

namespace format::detail {

// Each variant writes `count` cells, each as the first kCellBytes of its lookup table entry, and
// returns the end of the last, where every value is one of the table's whole numbers; the rest
// of the last entry, up to kEntryBytes past the last cell's start, may be written too. It
// returns nullptr where one is not, having written what it may have.
struct WriteCells {
  using Kernel = char* (*)(const float* values, std::size_t count, char* out);
  // Each cell checked and copied from the table in turn: write_cells_scalar.cpp, in every build.
  static char* scalar(const float* values, std::size_t count, char* out);
  // The run checked four cells a step, then copied from the table: write_cells_vector.cpp, in
  // builds whose target has vector registers.
  static char* vector(const float* values, std::size_t count, char* out);
  // The digits computed sixteen cells a step: write_cells_avx2.cpp, in builds that have that
  // variant.
  static char* avx2(const float* values, std::size_t count, char* out);
};

// The kernel's variants; format_cells() uses the widest that the processor runs.
using WriteCellsVariants = cpu::Variants<WriteCells>;

}  // namespace format::detail
