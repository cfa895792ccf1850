// Matrix storage, row extremes, random fill, element access and the report.
#include "matrix/matrix.hpp"

#include <algorithm>
#include <limits>

namespace matrix {
namespace {

// What the heap takes for a block of `bytes`: glibc adds an 8-byte header, rounds up to
// 16 bytes and hands out no block smaller than 32, even for an array of no elements.
std::uint64_t heap_block(std::uint64_t bytes) {
  return std::max<std::uint64_t>(32, (bytes + 8 + 15) / 16 * 16);
}

}  // namespace

Matrix::Matrix(int rows, int cols) : rows(std::max(rows, 0)), cols(std::max(cols, 0)) {
  row_min = std::make_unique<float[]>(static_cast<std::size_t>(this->rows));
  row_max = std::make_unique<float[]>(static_cast<std::size_t>(this->rows));
  cells = std::make_unique<std::unique_ptr<float[]>[]>(static_cast<std::size_t>(this->rows));
  for (int r = 0; r < this->rows; ++r) {
    // make_unique value-initialises: every cell starts at 0.
    cells[r] = std::make_unique<float[]>(static_cast<std::size_t>(this->cols));
  }
}

std::uint64_t Matrix::storage_bytes(int rows, int cols) {
  std::uint64_t row_count = static_cast<std::uint64_t>(std::max(rows, 0));
  std::uint64_t col_count = static_cast<std::uint64_t>(std::max(cols, 0));
  std::uint64_t per_row = heap_block(col_count * sizeof(float));
  std::uint64_t tables = 2 * heap_block(row_count * sizeof(float)) +
                         heap_block(row_count * sizeof(std::unique_ptr<float[]>));
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (row_count > (kMax - tables) / per_row) return kMax;
  return tables + row_count * per_row;
}

void Matrix::fill_random(RandomSource& source) {
  for (int r = 0; r < rows; ++r) {
    float* row = cells[r].get();
    for (int c = 0; c < cols; ++c) row[c] = static_cast<float>(source.next());
    update_row_extremes(r);
  }
}

void Matrix::update_row_extremes(int row) {
  if (cols == 0) return;
  const float* cell = cells[row].get();
  float smallest = cell[0];
  float largest = cell[0];
  for (int c = 1; c < cols; ++c) {
    if (cell[c] < smallest) smallest = cell[c];
    if (cell[c] > largest) largest = cell[c];
  }
  row_min[row] = smallest;
  row_max[row] = largest;
}

void Matrix::print(console::TextOutput& out) const {
  out.write("\n Matrix \n");
  for (int r = 0; r < rows; ++r) {
    out.write("Row:");
    out.write_int(r);
    out.write(">");
    for (int c = 0; c < cols; ++c) {
      out.write_whole(cells[r][c], 5);
      out.write(" ");
    }
    // The label says Min-Max, but the report has always shown maximum minus minimum.
    out.write(" Max: ");
    out.write_whole(row_max[r], 5);
    out.write(" Min: ");
    out.write_whole(row_min[r], 5);
    out.write(" Min-Max = ");
    out.write_whole(static_cast<double>(row_max[r]) - static_cast<double>(row_min[r]), 5);
    out.write(" \n");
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
