// SPDX-License-Identifier: MIT
// The report's number fields: printf's "%5.0f" layout, except that halves round away from zero
// and a negative NaN reads "nan", where printf writes "-nan".
#include "format/number_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "format/lookup_table.hpp"
#include "format/write_cells.hpp"

namespace format {
namespace detail {
namespace {

constexpr LookupTable make_lookup_table() {
  LookupTable table{};
  for (std::uint32_t value = 0; value < kLookupEntries; ++value) {
    char* field = table.fields[value];
    std::uint32_t rest = value;
    std::size_t place = kFieldWidth;
    do {
      field[--place] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    while (place > 0) field[--place] = ' ';
    for (std::size_t spare = kFieldWidth; spare < kEntryBytes; ++spare) field[spare] = ' ';
  }
  return table;
}

// `value` rounded to a whole number, halves away from zero. Not std::round, which some C
// runtimes (MinGW-w64's among them) compute as value + 0.5 cut down, so that
// 0.49999999999999994 gives 1. The part after the point is exact in a double.
double round_half_away(double value) {
  double whole = std::trunc(value);
  if (std::fabs(value - whole) >= 0.5) whole += std::copysign(1.0, value);
  return whole;
}

// Copies the table's entry for `value` into `out` where `value` is one of the table's whole
// numbers; returns false, having written nothing, for any other value.
template <typename Float>
bool copy_field_from_table(Float value, char* out) {
  std::uint32_t entry = lookup_entry(value);
  if (entry == kLookupEntries) return false;
  std::memcpy(out, kLookupTable.fields[entry], kEntryBytes);
  return true;
}

}  // namespace

// Built by the compiler, so the program spends no time on it.
constexpr LookupTable kLookupTable = make_lookup_table();

std::size_t format_any_field(double value, char* out) {
  char digits[kMaxFieldChars];
  std::size_t length;
  if (std::isnan(value)) {
    length = 3;
    std::memcpy(digits, "nan", length);
  } else {
    // An exact whole number, so printing it needs no further rounding.
    auto* end = std::to_chars(digits, digits + kMaxFieldChars, round_half_away(value),
                              std::chars_format::fixed, 0)
                    .ptr;
    length = static_cast<std::size_t>(end - digits);
  }
  std::size_t padding = length < kFieldWidth ? kFieldWidth - length : 0;
  std::memset(out, ' ', padding);
  std::memcpy(out + padding, digits, length);
  return padding + length;
}

}  // namespace detail

// A whole value 0 ... 32767 comes ready made from the table: its field and spaces after it.
std::size_t format_field(double value, char* out) {
  return detail::copy_field_from_table(value, out) ? kFieldWidth
                                                   : detail::format_any_field(value, out);
}

// Checks for the table in single precision, which is quicker than widening first.
std::size_t format_cell(float value, char* out) {
  // The entry's byte after the field is a space.
  if (detail::copy_field_from_table(value, out)) return kCellBytes;
  std::size_t length = detail::format_any_field(value, out);
  out[length] = ' ';
  return length + 1;
}

char* format_cells(const float* values, std::size_t count, std::size_t readable, char* out) {
  if (char* end = detail::WriteCellsVariants::in_use()(values, count, readable, out)) return end;
  for (std::size_t i = 0; i < count; ++i) out += format_cell(values[i], out);
  return out;
}

void fetch_cells(const float* values, std::size_t count) {
  std::size_t fetched = std::min(count, detail::kFetchAheadCells);
  for (std::size_t at = 0; at < fetched; at += detail::kCellsALine) __builtin_prefetch(values + at);
}

}  // namespace format
