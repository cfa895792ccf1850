// SPDX-License-Identifier: MIT
// Inside the number format, for the kernels that compute a field's digits in 16-bit lanes
// rather than copy it from the lookup table: how a value of 0 ... 32767 splits into the three
// 16-bit words of its cell, five digits and a space, low byte first.
#pragma once

#include <cstdint>

#include "format/lookup_table.hpp"

namespace format::detail {

// A value's quotient by a power of ten as the high half of its product with `multiplier`,
// shifted right by `shift`: one multiply-high and one shift in a 16-bit lane.
struct Quotient {
  std::uint16_t multiplier;
  int shift;
  constexpr std::uint32_t of(std::uint32_t value) const {
    return value * multiplier >> 16 >> shift;
  }
};

inline constexpr Quotient kByTen{52429, 3};
inline constexpr Quotient kByHundred{5243, 3};
inline constexpr Quotient kByThousand{33555, 9};
inline constexpr Quotient kByTenThousand{53688, 13};

// With q1 ... q4 the quotients by 10 ... 10000, the words of digits d0 ... d4 are
// [d0 d1] = (q3 << 8) - kPairFold q4, [d2 d3] = (q1 << 8) - kPairFold q2 - 10 q3 and
// [d4 ' '] = v - 10 q1 + kLastDigitAndSpace: a pair's high digit less ten times the next
// quotient, less that quotient again as the pair's low digit. Each word then takes two spaces,
// and a digit byte kLowDigit or kHighDigit more where its quotient is above zero, so that
// leading zeros turn into spaces and zeros within a number stay digits.
inline constexpr std::uint16_t kPairFold = 10 * 256 - 1;
inline constexpr std::uint16_t kSpaces = 0x2020;
inline constexpr std::uint16_t kLowDigit = '0' - ' ';
inline constexpr std::uint16_t kHighDigit = kLowDigit << 8;
inline constexpr std::uint16_t kLastDigitAndSpace = ' ' << 8 | '0';

// Each quotient is exact for every value that the lookup table holds.
constexpr bool quotients_exact() {
  for (std::uint32_t value = 0; value < kLookupEntries; ++value) {
    if (kByTen.of(value) != value / 10 || kByHundred.of(value) != value / 100 ||
        kByThousand.of(value) != value / 1000 || kByTenThousand.of(value) != value / 10000) {
      return false;
    }
  }
  return true;
}
static_assert(quotients_exact());

}  // namespace format::detail
