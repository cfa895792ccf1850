// SPDX-License-Identifier: MIT
// Inside the number format, for its source files and their tests: the lookup table of
// ready-made fields for the values that the fill draws, the test of a value for it, and the
// general way for every other value.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace format::detail {

// Values that the lookup table covers: 0 ... 32767, all that the fill ever draws.
inline constexpr std::uint32_t kLookupEntries = 32768;
// Table entries hold the field and then spaces; they are copied whole, 8 bytes at a time.
inline constexpr std::size_t kEntryBytes = 8;
// Arrays alone, so that the compiler builds the table within its limits on constant work.
struct LookupTable {
  char fields[kLookupEntries][kEntryBytes];
};
extern const LookupTable kLookupTable;

// The report's field for any value, as format_field() says, without the table.
std::size_t format_any_field(double value, char* out);

// The unsigned integer as wide as `Float`.
template <typename Float>
using BitsOf = std::conditional_t<sizeof(Float) == 4, std::uint32_t, std::uint64_t>;
// Up to this bit pattern lie exactly the non-negative values up to the table's end: negative
// values, -0 among them, have the sign bit set, and NaN lies above.
template <typename Float>
inline constexpr BitsOf<Float> kLastLookupBits =
    std::bit_cast<BitsOf<Float>>(static_cast<Float>(kLookupEntries - 1));

// The table's entry for `value`, or kLookupEntries where `value` is not one of its whole
// numbers: negative values (-0 among them), NaN and values past the table's end lie above
// kLastLookupBits, and a whole number has no mantissa bits below its binary point. Found with
// integer work alone, since some targets (x87 among them) convert floats to integers slowly.
template <typename Float>
inline std::uint32_t lookup_entry(Float value) {
  using Bits = BitsOf<Float>;
  constexpr int kMantissaBits = std::numeric_limits<Float>::digits - 1;
  constexpr int kExponentBias = std::numeric_limits<Float>::max_exponent - 1;
  Bits bits = std::bit_cast<Bits>(value);
  if (bits > kLastLookupBits<Float>) return kLookupEntries;
  if (bits == 0) return 0;
  int exponent = static_cast<int>(bits >> kMantissaBits) - kExponentBias;
  if (exponent < 0) return kLookupEntries;  // a fraction, or a subnormal
  Bits significand = (bits & ((Bits{1} << kMantissaBits) - 1)) | (Bits{1} << kMantissaBits);
  int fraction_bits = kMantissaBits - exponent;
  if ((significand & ((Bits{1} << fraction_bits) - 1)) != 0) return kLookupEntries;
  return static_cast<std::uint32_t>(significand >> fraction_bits);
}

// True where `value` is one of the table's whole numbers.
template <typename Float>
inline bool in_lookup_table(Float value) {
  return lookup_entry(value) != kLookupEntries;
}

}  // namespace format::detail
