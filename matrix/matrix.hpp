// SPDX-License-Identifier: MIT
// The matrix of the report: rows x cols single-precision cells that also keep each row's
// smallest and largest value.
#pragma once

#include <array>
#include <cstdint>

#include "console/text_output.hpp"
#include "machine/machine.hpp"
#include "matrix/random_source.hpp"
#include "storage/arena.hpp"

namespace matrix {

class Matrix {
 public:
  // A rows x cols matrix with every cell and row extreme at 0, its storage made of the
  // process's machine (machine::process_machine()). A negative dimension counts as 0. Maps all
  // its storage before it touches any; throws std::bad_alloc where it cannot be had (a mapping
  // refused, or memory that the kernel cannot back as the storage's huge-page frames are
  // faulted in), having given back what it had.
  Matrix(int row_count, int col_count);
  // The same, its storage made of `machine`.
  Matrix(int row_count, int col_count, const machine::Machine& machine);
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;

  // The runs of arrays of a matrix's storage, in the order that it lays them out.
  enum StorageArray : std::size_t { kRowMins, kRowMaxes, kRowTable, kRows, kStorageArrays };
  // The arrays of a rows x cols matrix's storage, each run at its StorageArray.
  static std::array<storage::ArrayRun, kStorageArrays> storage_arrays(int rows, int cols);
  // The bytes that a rows x cols matrix maps for its storage on `machine`, exactly, so that a
  // caller can refuse a size before trying it. Saturates at UINT64_MAX.
  static std::uint64_t storage_bytes(int rows, int cols, const machine::Machine& machine);
  // How the fill stores the cells of a rows x cols matrix on `machine`: non-temporally where
  // they pass twice its last-level cache, through the cache otherwise.
  static StoreMode cell_stores_for(int rows, int cols, const machine::Machine& machine);

  // Gives every cell the next draw of the process's generator (process_random_source()), in
  // row-major order, and brings each row's extremes up to date once the row is filled.
  void fill_random();
  // The same, drawing from `source`.
  void fill_random(RandomSource& source);
  // Recomputes the minimum and maximum of `row`, which must be a valid row, from all its
  // cells. A row without cells keeps the extremes it has.
  void update_row_extremes(int row);

  // Writes the report to the process's standard output (console::standard_output()): the
  // heading, then per row its cells, maximum, minimum and their difference.
  void print() const;
  // The same, to `out`. Stops soon after a write to `out` fails.
  void print(console::TextOutput& out) const;

  // The cell at (row, col); an index outside the matrix falls back to 0, each on its own.
  // A matrix without cells reads as 0 everywhere.
  float get(int row, int col) const;
  // Stores `value` at (row, col), with the same fallback as get(), and recomputes that row's
  // extremes. Does nothing on a matrix without cells.
  void set(int row, int col, float value);

 private:
  bool has_cells() const { return rows > 0 && cols > 0; }
  int clamp_row(int row) const { return row < 0 || row >= rows ? 0 : row; }
  int clamp_col(int col) const { return col < 0 || col >= cols ? 0 : col; }

  int rows;
  int cols;
  storage::Arena arena;   // what the arrays below are carved from, given back whole with it
  StoreMode cell_stores;  // how the fill stores the cells, weighed against the machine's cache
  float** cells;          // one separately allocated array per row
  float* row_min;
  float* row_max;
};

}  // namespace matrix
