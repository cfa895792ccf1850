// SPDX-License-Identifier: MIT
// Number fields of the report, formatted the same way whatever the locale.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace console {

// Room for any double written whole: a sign and 309 digits, with some to spare.
inline constexpr std::size_t kMaxFieldChars = 320;
// Room for one cell, a float's field and the space after it: the largest float written whole
// has 39 digits, and a sign may stand before them.
inline constexpr std::size_t kMaxCellChars = 1 + 39 + 1;
// Room for any int: a sign and 10 digits.
inline constexpr std::size_t kMaxIntChars = 11;

namespace detail {
// Values that the field table covers: 0 ... 32767, all that the fill ever draws.
inline constexpr std::uint32_t kTabledFields = 32768;
// Table entries hold the field and then spaces; they are copied whole, 8 bytes at a time.
inline constexpr std::size_t kFieldSlot = 8;
// Plain arrays, so that the compiler builds the table within its limits on constant work.
struct FieldTable {
  char fields[kTabledFields][kFieldSlot];
};
extern const FieldTable kFieldTable;

// The general case of format_field(), for any value.
std::size_t format_any_field(double value, char* out);

// The unsigned integer as wide as `Float`.
template <typename Float>
using BitsOf = std::conditional_t<sizeof(Float) == 4, std::uint32_t, std::uint64_t>;
// Up to this bit pattern lie exactly the non-negative values up to the table's end: negative
// values, -0 among them, have the sign bit set, and NaN lies above.
template <typename Float>
inline constexpr BitsOf<Float> kLastTabledBits =
    std::bit_cast<BitsOf<Float>>(static_cast<Float>(kTabledFields - 1));

// True where `value` is one of the table's whole numbers.
template <typename Float>
inline bool is_tabled(Float value) {
  if (std::bit_cast<BitsOf<Float>>(value) > kLastTabledBits<Float>) return false;
  return static_cast<Float>(static_cast<std::uint32_t>(value)) == value;
}

// True where every one of `count` values is one of the table's whole numbers, as is_tabled
// says of each. Faster where the compiler has vector extensions; one source file for each kind
// of code defines it, and CMake picks the one this build uses.
bool all_tabled(const float* values, std::size_t count);

// Copies the table's entry for `value` into `out` where `value` is one of the table's whole
// numbers; returns false, having written nothing, for any other value.
template <typename Float>
inline bool copy_tabled_field(Float value, char* out) {
  if (!is_tabled(value)) return false;
  std::memcpy(out, kFieldTable.fields[static_cast<std::uint32_t>(value)], kFieldSlot);
  return true;
}
}  // namespace detail

// Writes the report's number field for `value`: rounded to a whole number, halves away from
// zero (2.5 gives 3, -2.5 gives -3), every digit and no decimal point, right-aligned with
// spaces in at least 5 characters. Negative values that round to zero keep their sign ("-0");
// infinities and NaN read "inf", "-inf" and "nan". `out` must hold kMaxFieldChars. Returns
// the field's length. A whole value 0 ... 32767 comes ready made from a table: its 5
// characters and 3 spaces, so 8 bytes are written where 5 are returned.
inline std::size_t format_field(double value, char* out) {
  return detail::copy_tabled_field(value, out) ? 5 : detail::format_any_field(value, out);
}

// Writes one cell of the report: its field, then a space. `out` must hold kMaxCellChars.
// Returns the cell's length; for a value from the table, 8 bytes are written where 6 are
// returned. Checks for the table in single precision, which is quicker than widening first.
inline std::size_t format_cell(float value, char* out) {
  if (detail::copy_tabled_field(value, out)) return 6;  // the entry's sixth byte is a space
  std::size_t length = detail::format_any_field(value, out);
  out[length] = ' ';
  return length + 1;
}

// Writes `count` cells one after another, as format_cell would, and returns the end of the
// last. `out` must hold count * kMaxCellChars, though the cells of a filled matrix take 6
// bytes each; up to 2 bytes past the returned end may be written.
char* format_cells(const float* values, std::size_t count, char* out);

}  // namespace console
