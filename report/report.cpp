// SPDX-License-Identifier: MIT
// The report's heading and row lines.
#include "report/report.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "format/number_format.hpp"

namespace report {
namespace {

static_assert(format::kMaxFieldChars <= console::TextOutput::kRoomBytes &&
              format::kMaxCellChars <= console::TextOutput::kRoomBytes &&
              format::kMaxIntChars <= console::TextOutput::kRoomBytes);

void write_field(console::TextOutput& out, double value) {
  char* field = out.room().data();
  out.commit(field + format::format_field(value, field));
}

// As many cells at once as the room left holds, were each the widest: a whole row at a time
// where the row is short, so that the kernels' fixed costs are paid seldom.
void write_cells(console::TextOutput& out, std::span<const float> cells) {
  for (std::size_t done = 0; done < cells.size() && !out.failed();) {
    std::span<char> room = out.room();
    std::size_t count = std::min(cells.size() - done, room.size() / format::kMaxCellChars);
    out.commit(format::format_cells(cells.data() + done, count, room.data()));
    done += count;
  }
}

}  // namespace

void write_heading(console::TextOutput& out) { out.write("\n Matrix \n"); }

void write_row(console::TextOutput& out, int index, std::span<const float> cells, float largest,
               float smallest) {
  out.write("Row:");
  std::span<char> room = out.room();
  out.commit(std::to_chars(room.data(), room.data() + format::kMaxIntChars, index).ptr);
  out.write(">");
  write_cells(out, cells);
  // The label says Min-Max, but the number is the maximum minus the minimum, which readers of
  // the report rely on.
  out.write(" Max: ");
  write_field(out, largest);
  out.write(" Min: ");
  write_field(out, smallest);
  out.write(" Min-Max = ");
  write_field(out, static_cast<double>(largest) - static_cast<double>(smallest));
  out.write(" \n");
}

namespace {

// The digits of the indices 0 ... rows - 1: one each, and one more for each from 10 on, from
// 100 on, and so on.
std::uint64_t index_digits(std::uint64_t rows) {
  std::uint64_t digits = rows;
  for (std::uint64_t from = 10; from < rows; from *= 10) digits += rows - from;
  return digits;
}

}  // namespace

// " Matrix " and its line ends; each row's label and index, six bytes a cell, the three
// labelled fields of five and the line's end.
std::uint64_t filled_report_bytes(int rows, int cols) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint64_t kHeading = 12;
  constexpr std::uint64_t kRowBesideCells = 4 + 1 + 6 + 5 + 6 + 5 + 11 + 5 + 3;
  auto row_count = static_cast<std::uint64_t>(std::max(rows, 0));
  auto col_count = static_cast<std::uint64_t>(std::max(cols, 0));
  std::uint64_t row_bytes = kRowBesideCells + 6 * col_count;
  // The index digits are fewer than 11 a row, so they fit where one more byte a row does.
  if (row_count > (kMost - kHeading) / (row_bytes + 11)) return kMost;
  return kHeading + row_count * row_bytes + index_digits(row_count);
}

}  // namespace report
