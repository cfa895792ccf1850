// SPDX-License-Identifier: MIT
// Matrix storage, row extremes, random fill, element access and the report.
#include "matrix/matrix.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "console/number_format.hpp"

namespace matrix {
namespace {

// What the heap takes for a block of `bytes`, as 64-bit glibc hands it out, on the safe side.
// A chunk is the block and an 8-byte header in 16-byte steps, at least 32 bytes even for no
// elements. A block from 128 KiB, where glibc maps blocks on their own unless tuned, takes
// whole 4 KiB pages, with another 8 bytes in them.
std::uint64_t heap_block(std::uint64_t bytes) {
  constexpr std::uint64_t kMappedFrom = std::uint64_t{128} * 1024;
  constexpr std::uint64_t kPage = 4096;
  std::uint64_t chunk = std::max<std::uint64_t>(32, (bytes + 8 + 15) / 16 * 16);
  if (bytes < kMappedFrom) return chunk;
  return (chunk + 8 + kPage - 1) / kPage * kPage;
}

// An array of elements that have a destructor also stores its length in front of them.
constexpr std::uint64_t kArrayCookie = sizeof(std::size_t);

// Cells whose room is reserved in the output at once: few enough that even the widest fields
// fit in a fraction of the output block, many enough that the check costs nothing a cell.
constexpr std::size_t kCellsPerReserve = 64;

// Counts are std::size_t here and below, so that stepping past a row of nearly INT_MAX cells
// cannot overflow.
void print_cells(const float* row, std::size_t count, console::TextOutput& out) {
  for (std::size_t first = 0; first < count && !out.failed(); first += kCellsPerReserve) {
    std::size_t last = std::min(count, first + kCellsPerReserve);
    char* start = out.reserve(kCellsPerReserve * console::kMaxCellChars);
    out.commit(console::format_cells(row + first, last - first, start));
  }
}

struct Extremes {
  float smallest;
  float largest;
};

// Takes `value` into a running minimum and maximum: it only replaces an extreme that it
// strictly passes, so NaN never does, and of equal values the first stays.
void take_in(float value, float& smallest, float& largest) {
  smallest = value < smallest ? value : smallest;
  largest = value > largest ? value : largest;
}

// The extremes of cell[0] ... cell[count - 1] as a left-to-right scan finds them.
Extremes scan_extremes(const float* cell, std::size_t count) {
  Extremes extremes{cell[0], cell[0]};
  for (std::size_t c = 1; c < count; ++c) take_in(cell[c], extremes.smallest, extremes.largest);
  return extremes;
}

// Lanes scanned side by side as two vectors of four floats, which GCC and clang lower to the
// target's SIMD minimum and maximum: a quarter of the time of eight scalar lanes, which the
// compiler did not vectorise.
constexpr std::size_t kWidth = 4;
constexpr std::size_t kVectors = 2;
constexpr std::size_t kLanes = kWidth * kVectors;
using Lanes = float __attribute__((vector_size(kWidth * sizeof(float))));

// True where every lane that ended on zero holds the same zero as `extreme`. Equal floats
// are the same bits except +0 and -0, so this is all that could tell the scan's first
// equal value from another lane's.
bool same_zero(float extreme, const float (&lanes)[kLanes]) {
  for (float lane : lanes) {
    if (lane == extreme && std::signbit(lane) != std::signbit(extreme)) return false;
  }
  return true;
}

// The same result as scan_extremes, several lanes at a time. Every lane starts from cell[0],
// so a NaN there stays the result as it does in the scan.
Extremes find_extremes(const float* cell, std::size_t count) {
  if (count < 2 * kLanes) return scan_extremes(cell, count);
  Lanes smallest[kVectors];
  Lanes largest[kVectors];
  for (std::size_t v = 0; v < kVectors; ++v) smallest[v] = largest[v] = Lanes{} + cell[0];
  std::size_t c = 1;
  for (; c + kLanes <= count; c += kLanes) {
    for (std::size_t v = 0; v < kVectors; ++v) {
      Lanes values;
      std::memcpy(&values, cell + c + v * kWidth, sizeof values);
      // Lane by lane what take_in does.
      smallest[v] = values < smallest[v] ? values : smallest[v];
      largest[v] = values > largest[v] ? values : largest[v];
    }
  }
  float lane_smallest[kLanes];
  float lane_largest[kLanes];
  std::memcpy(lane_smallest, smallest, sizeof lane_smallest);
  std::memcpy(lane_largest, largest, sizeof lane_largest);
  for (std::size_t k = 0; c < count; ++c, ++k) take_in(cell[c], lane_smallest[k], lane_largest[k]);
  Extremes extremes{lane_smallest[0], lane_largest[0]};
  for (std::size_t k = 1; k < kLanes; ++k) {
    if (lane_smallest[k] < extremes.smallest) extremes.smallest = lane_smallest[k];
    if (lane_largest[k] > extremes.largest) extremes.largest = lane_largest[k];
  }
  if (!same_zero(extremes.smallest, lane_smallest) || !same_zero(extremes.largest, lane_largest)) {
    return scan_extremes(cell, count);
  }
  return extremes;
}

}  // namespace

Matrix::Matrix(int row_count, int col_count)
    : rows(std::max(row_count, 0)), cols(std::max(col_count, 0)) {
  row_min = std::make_unique<float[]>(static_cast<std::size_t>(rows));
  row_max = std::make_unique<float[]>(static_cast<std::size_t>(rows));
  cells = std::make_unique<std::unique_ptr<float[]>[]>(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    // make_unique value-initialises: every cell starts at 0.
    cells[r] = std::make_unique<float[]>(static_cast<std::size_t>(cols));
  }
}

// The rows go first to last: the heap then merges them as they come and gives the memory back
// to the system in one step at the end, where last to first would shrink it row by row.
Matrix::~Matrix() {
  for (int r = 0; r < rows; ++r) cells[r].reset();
  cells.reset();
  row_min.reset();
  row_max.reset();
}

std::uint64_t Matrix::storage_bytes(int rows, int cols) {
  std::uint64_t row_count = static_cast<std::uint64_t>(std::max(rows, 0));
  std::uint64_t col_count = static_cast<std::uint64_t>(std::max(cols, 0));
  std::uint64_t per_row = heap_block(col_count * sizeof(float));
  std::uint64_t tables = 2 * heap_block(row_count * sizeof(float)) +
                         heap_block(row_count * sizeof(std::unique_ptr<float[]>) + kArrayCookie);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (row_count > (kMax - tables) / per_row) return kMax;
  return tables + row_count * per_row;
}

void Matrix::fill_random(RandomSource& source) {
  for (int r = 0; r < rows; ++r) {
    source.fill(cells[r].get(), static_cast<std::size_t>(cols));
    update_row_extremes(r);
  }
}

void Matrix::update_row_extremes(int row) {
  if (cols == 0) return;
  Extremes extremes = find_extremes(cells[row].get(), static_cast<std::size_t>(cols));
  row_min[row] = extremes.smallest;
  row_max[row] = extremes.largest;
}

void Matrix::print(console::TextOutput& out) const {
  out.write("\n Matrix \n");
  for (int r = 0; r < rows && !out.failed(); ++r) {
    out.write("Row:");
    out.write_int(r);
    out.write(">");
    print_cells(cells[r].get(), static_cast<std::size_t>(cols), out);
    // The label says Min-Max, but the report has always shown maximum minus minimum.
    out.write(" Max: ");
    out.write_field(row_max[r]);
    out.write(" Min: ");
    out.write_field(row_min[r]);
    out.write(" Min-Max = ");
    out.write_field(static_cast<double>(row_max[r]) - static_cast<double>(row_min[r]));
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
