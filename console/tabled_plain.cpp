// SPDX-License-Identifier: MIT
// The check for a run of tabled cells where the compiler has no vector extensions, or the
// plain code is asked for.
#include "console/number_format.hpp"

namespace console::detail {

bool all_tabled(const float* values, std::size_t count) {
  bool tabled = true;
  for (std::size_t i = 0; i < count; ++i) tabled &= is_tabled(values[i]);
  return tabled;
}

}  // namespace console::detail
