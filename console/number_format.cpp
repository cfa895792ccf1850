// The report's number fields: printf's "%5.0f" layout, but rounding halves away from zero.
#include "console/number_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace console {
namespace detail {
namespace {

constexpr std::size_t kFieldWidth = 5;

constexpr FieldTable make_field_table() {
  FieldTable table{};
  for (std::uint32_t value = 0; value < kTabledFields; ++value) {
    char* field = table.fields[value];
    std::uint32_t rest = value;
    std::size_t place = kFieldWidth;
    do {
      field[--place] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    while (place > 0) field[--place] = ' ';
    for (std::size_t spare = kFieldWidth; spare < kFieldSlot; ++spare) field[spare] = ' ';
  }
  return table;
}

}  // namespace

// Built by the compiler, so the program spends no time on it.
constexpr FieldTable kFieldTable = make_field_table();

std::size_t format_any_field(double value, char* out) {
  char digits[kMaxFieldChars];
  std::size_t length;
  if (std::isnan(value)) {
    length = 3;
    std::memcpy(digits, "nan", length);
  } else {
    // std::round leaves an exact whole number, so printing it needs no further rounding.
    auto* end = std::to_chars(digits, digits + kMaxFieldChars, std::round(value),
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
}  // namespace console
