// SPDX-License-Identifier: MIT
// The report's layout: its heading, and for each row a line of its label, its cells, its
// maximum, minimum and their difference, written through the console's output with the number
// format's fields.
#pragma once

#include <cstdint>
#include <span>

#include "console/text_output.hpp"

namespace report {

// A row's smallest and largest cell, as its line shows them.
struct Extremes {
  float smallest;
  float largest;
};

// Writes the heading, " Matrix " on a line of its own after a line end.
void write_heading(console::TextOutput& out);

// Writes row `index`'s line: "Row:", the index, ">", each cell's field and a space, then
// " Max: " and the largest, " Min: " and the smallest, " Min-Max = " and the largest minus the
// smallest, taken in double precision, and a space and the line end. Stops soon after a write
// to `out` fails.
void write_row(console::TextOutput& out, int index, std::span<const float> cells,
               Extremes extremes);

// Fetches into the cache the first of `cells`, as far as write_row() fetches ahead within a
// row: for the loop over rows, which knows the row it will write next.
void fetch_row(std::span<const float> cells);

// The bytes of the report of a rows x cols matrix whose every number takes a field of
// format::kFieldWidth, as those of a filled matrix do; at least as many for any other.
// Saturates at UINT64_MAX.
std::uint64_t filled_report_bytes(int rows, int cols);

}  // namespace report
