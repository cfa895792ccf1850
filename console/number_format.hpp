// SPDX-License-Identifier: MIT
// Number fields of the report, formatted the same way whatever the locale.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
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

// The table's entry for `value`, or kTabledFields where `value` is not one of its whole
// numbers: negative values (-0 among them), NaN and values past the table's end lie above
// kLastTabledBits, and a whole number has no mantissa bits below its binary point. Found with
// integer work alone, since some targets (x87 among them) convert floats to integers slowly.
template <typename Float>
inline std::uint32_t tabled_entry(Float value) {
  using Bits = BitsOf<Float>;
  constexpr int kMantissaBits = std::numeric_limits<Float>::digits - 1;
  constexpr int kExponentBias = std::numeric_limits<Float>::max_exponent - 1;
  Bits bits = std::bit_cast<Bits>(value);
  if (bits > kLastTabledBits<Float>) return kTabledFields;
  if (bits == 0) return 0;
  int exponent = static_cast<int>(bits >> kMantissaBits) - kExponentBias;
  if (exponent < 0) return kTabledFields;  // a fraction, or a subnormal
  Bits significand = (bits & ((Bits{1} << kMantissaBits) - 1)) | (Bits{1} << kMantissaBits);
  int fraction_bits = kMantissaBits - exponent;
  if ((significand & ((Bits{1} << fraction_bits) - 1)) != 0) return kTabledFields;
  return static_cast<std::uint32_t>(significand >> fraction_bits);
}

// True where `value` is one of the table's whole numbers.
template <typename Float>
inline bool is_tabled(Float value) {
  return tabled_entry(value) != kTabledFields;
}

// Writes `count` cells from the table, each its entry's first 6 bytes, and returns the end of
// the last, where every value is one of the table's whole numbers; up to 2 bytes past that end
// may be written. Returns nullptr where one is not, having written what it may have. One source
// file for each kind of code defines it, and CMake picks the one this build uses.
char* format_tabled_cells(const float* values, std::size_t count, char* out);

// Copies the table's entry for `value` into `out` where `value` is one of the table's whole
// numbers; returns false, having written nothing, for any other value.
template <typename Float>
inline bool copy_tabled_field(Float value, char* out) {
  std::uint32_t entry = tabled_entry(value);
  if (entry == kTabledFields) return false;
  std::memcpy(out, kFieldTable.fields[entry], kFieldSlot);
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
