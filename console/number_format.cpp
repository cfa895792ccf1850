// Whole-number fields: printf's "%5.0f" layout, but rounding halves away from zero.
#include "console/number_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace console {

std::size_t format_whole(double value, int width, char* out) {
  char digits[kMaxWholeChars];
  std::size_t length;
  if (std::isnan(value)) {
    length = 3;
    std::memcpy(digits, "nan", length);
  } else {
    // std::round leaves an exact whole number, so printing it needs no further rounding.
    auto end = std::to_chars(digits, digits + kMaxWholeChars, std::round(value),
                             std::chars_format::fixed, 0)
                   .ptr;
    length = static_cast<std::size_t>(end - digits);
  }
  std::size_t wanted = width > 0 ? static_cast<std::size_t>(width) : 0;
  std::size_t padding = std::min(wanted > length ? wanted - length : 0, kMaxWholeChars - length);
  std::memset(out, ' ', padding);
  std::memcpy(out + padding, digits, length);
  return padding + length;
}

}  // namespace console
