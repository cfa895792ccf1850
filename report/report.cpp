// SPDX-License-Identifier: MIT
// The report's heading and row lines.
#include "report/report.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "format/number_format.hpp"

namespace report {
namespace {

static_assert(format::kMaxFieldChars <= console::TextOutput::kRoomBytes &&
              format::kMaxCellChars <= console::TextOutput::kRoomBytes &&
              format::kMaxIntChars <= console::TextOutput::kRoomBytes);

// The report's own texts, around its numbers.
constexpr std::string_view kHeading = "\n Matrix \n";
constexpr std::string_view kRowLabel = "Row:";
constexpr std::string_view kIndexEnd = ">";
constexpr std::string_view kMaxLabel = " Max: ";
constexpr std::string_view kMinLabel = " Min: ";
// The label says Min-Max, but the number is the maximum minus the minimum, which readers of
// the report rely on.
constexpr std::string_view kDifferenceLabel = " Min-Max = ";
constexpr std::string_view kLineEnd = " \n";

void write_field(console::TextOutput& out, double value) {
  char* field = out.room().data();
  out.commit(field + format::format_field(value, field));
}

// As many cells at once as the room left holds, were each the widest: a whole row at a time
// where the row is short, so that the kernels' fixed costs are paid seldom. Each run fetches
// ahead into the rest of the row.
void write_row_cells(console::TextOutput& out, std::span<const float> cells) {
  for (std::size_t done = 0; done < cells.size() && !out.failed();) {
    std::span<char> room = out.room();
    std::size_t count = std::min(cells.size() - done, room.size() / format::kMaxCellChars);
    out.commit(format::format_cells(cells.data() + done, count, cells.size() - done, room.data()));
    done += count;
  }
}

// The digits of the indices 0 ... rows - 1: one each, and one more for each from 10 on, from
// 100 on, and so on.
std::uint64_t index_digits(std::uint64_t rows) {
  std::uint64_t digits = rows;
  for (std::uint64_t from = 10; from < rows; from *= 10) digits += rows - from;
  return digits;
}

}  // namespace

void write_heading(console::TextOutput& out) { out.write(kHeading); }

void fetch_row(std::span<const float> cells) { format::fetch_cells(cells.data(), cells.size()); }

void write_row(console::TextOutput& out, int index, std::span<const float> cells,
               Extremes extremes) {
  out.write(kRowLabel);
  std::span<char> room = out.room();
  out.commit(std::to_chars(room.data(), room.data() + format::kMaxIntChars, index).ptr);
  out.write(kIndexEnd);
  write_row_cells(out, cells);
  out.write(kMaxLabel);
  write_field(out, extremes.largest);
  out.write(kMinLabel);
  write_field(out, extremes.smallest);
  out.write(kDifferenceLabel);
  write_field(out, static_cast<double>(extremes.largest) - static_cast<double>(extremes.smallest));
  out.write(kLineEnd);
}

std::uint64_t filled_report_bytes(int rows, int cols) {
  using console::TextOutput;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint64_t kHeadingBytes = TextOutput::written_bytes(kHeading);
  // A row's texts and its three fields; its index's digits and its cells come on top.
  constexpr std::uint64_t kRowBesideCells =
      TextOutput::written_bytes(kRowLabel) + TextOutput::written_bytes(kIndexEnd) +
      TextOutput::written_bytes(kMaxLabel) + TextOutput::written_bytes(kMinLabel) +
      TextOutput::written_bytes(kDifferenceLabel) + TextOutput::written_bytes(kLineEnd) +
      3 * format::kFieldWidth;
  auto row_count = static_cast<std::uint64_t>(std::max(rows, 0));
  auto col_count = static_cast<std::uint64_t>(std::max(cols, 0));
  std::uint64_t row_bytes = kRowBesideCells + format::kCellBytes * col_count;
  // The index digits are fewer than 11 a row, so they fit where one more byte a row does.
  if (row_count > (kMost - kHeadingBytes) / (row_bytes + 11)) return kMost;
  return kHeadingBytes + row_count * row_bytes + index_digits(row_count);
}

}  // namespace report
