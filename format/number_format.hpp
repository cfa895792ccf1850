// SPDX-License-Identifier: MIT
// Number fields of the report, formatted the same way whatever the locale.
#pragma once

#include <cstddef>

namespace format {

// The width of a number's field, which every value of a filled matrix fills, and the bytes of
// such a cell: its field and the space after it.
inline constexpr std::size_t kFieldWidth = 5;
inline constexpr std::size_t kCellBytes = kFieldWidth + 1;
// Room for any double written whole: a sign and 309 digits, with some to spare.
inline constexpr std::size_t kMaxFieldChars = 320;
// Room for one cell, a float's field and the space after it: the largest float written whole
// has 39 digits, and a sign may stand before them.
inline constexpr std::size_t kMaxCellChars = 1 + 39 + 1;
// Room for any int: a sign and 10 digits.
inline constexpr std::size_t kMaxIntChars = 11;

// Writes the report's number field for `value`: rounded to a whole number, halves away from
// zero (2.5 gives 3, -2.5 gives -3), every digit and no decimal point, right-aligned with
// spaces in at least kFieldWidth characters. Negative values that round to zero keep their sign
// ("-0"); infinities and NaN read "inf", "-inf" and "nan". `out` must hold kMaxFieldChars, all of
// which may be written. Returns the field's length.
std::size_t format_field(double value, char* out);

// Writes one cell of the report: its field, then a space. `out` must hold kMaxCellChars, all
// of which may be written. Returns the cell's length.
std::size_t format_cell(float value, char* out);

// Writes `count` cells one after another, as format_cell would, and returns the end of the
// last. `out` must hold count * kMaxCellChars, all of which may be written, though the
// cells of a filled matrix take kCellBytes each. Fetches ahead among the first `readable` cells
// at `values`, at least `count`: the run and what follows it in its row, which a caller formats
// next.
char* format_cells(const float* values, std::size_t count, std::size_t readable, char* out);

// Fetches into the cache the first of the `count` cells at `values`, as far as format_cells()
// fetches ahead within a row: for a caller that knows which row it will format next.
void fetch_cells(const float* values, std::size_t count);

}  // namespace format
