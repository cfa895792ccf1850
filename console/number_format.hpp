// Number fields of the report, formatted the same way whatever the locale.
#pragma once

#include <cstddef>

namespace console {

// Room for any double written whole: a sign and 309 digits, with some to spare.
inline constexpr std::size_t kMaxWholeChars = 320;
// Room for any int: a sign and 10 digits.
inline constexpr std::size_t kMaxIntChars = 11;

// Writes `value` rounded to a whole number, halves away from zero (2.5 gives 3, -2.5 gives -3),
// with every digit and no decimal point, right-aligned with spaces in at least `width`
// characters. Negative values that round to zero keep their sign ("-0"); infinities and NaN
// read "inf", "-inf" and "nan". `out` must hold kMaxWholeChars, which also caps the
// padding; returns the count written.
std::size_t format_whole(double value, int width, char* out);

}  // namespace console
