// The report's number fields: printf's "%5.0f" layout, but rounding halves away from zero.
#include "console/number_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace console {
namespace detail {
namespace {

constexpr std::size_t kFieldWidth = 5;

constexpr std::array<std::array<char, kFieldSlot>, kTabledFields> make_fields() {
  std::array<std::array<char, kFieldSlot>, kTabledFields> fields{};
  for (std::uint32_t value = 0; value < kTabledFields; ++value) {
    std::array<char, kFieldSlot>& field = fields[value];
    field.fill(' ');
    std::uint32_t rest = value;
    std::size_t place = kFieldWidth;
    do {
      field[--place] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
  }
  return fields;
}

}  // namespace

// Built by the compiler, so the program spends no time on it.
constexpr std::array<std::array<char, kFieldSlot>, kTabledFields> kFields = make_fields();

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
