// SPDX-License-Identifier: MIT
// Inside the number format, for its source files and their tests: the kernel that writes a run
// of cells whose values the lookup table holds, in each SIMD variant this build has, one source
// file a variant.
#pragma once

#include <cstddef>

#include "cpu/variants.hpp"

namespace format::detail {

// The variants but the scalar one fetch the cells they will read this far ahead of the one they
// format, within the row, since the processor's own prefetch stops at every 4 KiB page and a
// row read from memory would wait at each: the distance that bench/README.md
// (kFetchAheadCells) measured.
inline constexpr std::size_t kFetchAheadCells = 4096 / sizeof(float);
// The cells of a cache line of 64 bytes, the smallest of the targets': where a line is larger, a
// line is fetched more than once, which costs little.
inline constexpr std::size_t kCellsALine = 64 / sizeof(float);

// Fetches the line of values[at + kFetchAheadCells] where it is still one of the `readable`.
inline void fetch_ahead(const float* values, std::size_t at, std::size_t readable) {
  if (readable - at > kFetchAheadCells) __builtin_prefetch(values + at + kFetchAheadCells);
}

// Each variant writes `count` cells, each as the first kCellBytes of its lookup table entry, and
// returns the end of the last, where every value is one of the table's whole numbers; the rest
// of the last entry, up to kEntryBytes past the last cell's start, may be written too. It
// returns nullptr where one is not, having written what it may have. It may fetch ahead among
// the first `readable` cells at `values`, at least `count`: the run and the rest of its row,
// never past the row.
struct WriteCells {
  using Kernel = char* (*)(const float* values, std::size_t count, std::size_t readable, char* out);
  // Each cell checked and copied from the table in turn: write_cells_scalar.cpp, in every build.
  static char* scalar(const float* values, std::size_t count, std::size_t readable, char* out);
  // The run checked four cells a step, then copied from the table: write_cells_vector.cpp, in
  // builds whose target has vector registers.
  static char* vector(const float* values, std::size_t count, std::size_t readable, char* out);
  // The digits computed sixteen cells a step: write_cells_avx2.cpp, in builds that have that
  // variant.
  static char* avx2(const float* values, std::size_t count, std::size_t readable, char* out);
  // The digits computed thirty-two cells a step: write_cells_avx512.cpp, in builds that have
  // that variant.
  static char* avx512(const float* values, std::size_t count, std::size_t readable, char* out);
};

// The kernel's variants; format_cells() uses the widest that the processor runs.
using WriteCellsVariants = cpu::Variants<WriteCells>;

}  // namespace format::detail
