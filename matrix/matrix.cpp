// SPDX-License-Identifier: MIT
// Matrix storage, row extremes, random fill, element access and the report.
#include "matrix/matrix.hpp"

#include <algorithm>
#include <array>

#include "matrix/row_extremes.hpp"
#include "report/report.hpp"
#include "storage/layout.hpp"

namespace matrix {
namespace {

// Cells of more than this many times the last-level cache are drawn with non-temporal stores: a
// matrix this large has left the cache by the time it is printed. Below it, storing so costs
// more than it saves (bench/README.md, kNonTemporalCacheMultiple).
constexpr std::uint64_t kNonTemporalCacheMultiple = 2;

}  // namespace

StoreMode Matrix::cell_stores_for(int rows, int cols, const machine::Machine& machine) {
  std::uint64_t cell_bytes =
      static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cols) * sizeof(float);
  std::uint64_t threshold = machine.last_level_cache_bytes * kNonTemporalCacheMultiple;
  return cell_bytes > threshold ? StoreMode::kNonTemporal : StoreMode::kCached;
}

Matrix::Matrix(int row_count, int col_count)
    : Matrix(row_count, col_count, machine::process_machine()) {}

Matrix::Matrix(int row_count, int col_count, const machine::Machine& machine)
    : rows(std::max(row_count, 0)),
      cols(std::max(col_count, 0)),
      arena(storage_arrays(rows, cols), machine.pages),
      cell_stores(cell_stores_for(rows, cols, machine)) {
  row_min = arena.array<float>(kRowMins, 0);
  row_max = arena.array<float>(kRowMaxes, 0);
  cells = arena.array<float*>(kRowTable, 0);
  // Each row is zeroed here, whatever the storage held.
  for (int r = 0; r < rows; ++r) {
    cells[r] = arena.array<float>(kRows, static_cast<std::uint64_t>(r));
    row_min[r] = 0.0f;
    row_max[r] = 0.0f;
    std::fill_n(cells[r], static_cast<std::size_t>(cols), 0.0f);
  }
}

std::array<storage::ArrayRun, Matrix::kStorageArrays> Matrix::storage_arrays(int rows, int cols) {
  auto row_count = static_cast<std::uint64_t>(std::max(rows, 0));
  auto col_count = static_cast<std::uint64_t>(std::max(cols, 0));
  std::array<storage::ArrayRun, kStorageArrays> arrays{};
  arrays[kRowMins] = {1, row_count * sizeof(float)};
  arrays[kRowMaxes] = {1, row_count * sizeof(float)};
  arrays[kRowTable] = {1, row_count * sizeof(float*)};
  arrays[kRows] = {row_count, col_count * sizeof(float)};
  return arrays;
}

std::uint64_t Matrix::storage_bytes(int rows, int cols, const machine::Machine& machine) {
  std::array<storage::ArrayRun, kStorageArrays> arrays = storage_arrays(rows, cols);
  return storage::total_bytes(storage::plan_storage(arrays, machine.pages.mapping_step).mappings);
}

void Matrix::fill_random() { fill_random(process_random_source()); }

// The source hands back each row's extremes with its draws, as update_row_extremes would find
// them in the row; a row without cells keeps its extremes.
void Matrix::fill_random(RandomSource& source) {
  if (cols == 0) return;
  for (int r = 0; r < rows; ++r) {
    Extremes drawn = source.fill(cells[r], static_cast<std::size_t>(cols), cell_stores);
    row_min[r] = drawn.smallest;
    row_max[r] = drawn.largest;
  }
}

void Matrix::update_row_extremes(int row) {
  if (cols == 0) return;
  Extremes extremes = scan_extremes(cells[row], static_cast<std::size_t>(cols));
  row_min[row] = extremes.smallest;
  row_max[row] = extremes.largest;
}

void Matrix::print() const { print(console::standard_output()); }

// Each row's first cells are fetched while the row before it is written, so that no row's
// reads wait on memory at its start.
void Matrix::print(console::TextOutput& out) const {
  report::write_heading(out);
  for (int r = 0; r < rows && !out.failed(); ++r) {
    if (r + 1 < rows) report::fetch_row({cells[r + 1], static_cast<std::size_t>(cols)});
    report::write_row(out, r, {cells[r], static_cast<std::size_t>(cols)}, {row_min[r], row_max[r]});
  }
}

float Matrix::get(int row, int col) const {
  if (!has_cells()) return 0.0f;
  return cells[clamp_row(row)][clamp_col(col)];
}

void Matrix::set(int row, int col, float value) {
  if (!has_cells()) return;
  int r = clamp_row(row);
  cells[r][clamp_col(col)] = value;
  update_row_extremes(r);
}

}  // namespace matrix
