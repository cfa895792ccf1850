// SPDX-License-Identifier: MIT
// A run of tabled cells, one at a time, where the target has no vector registers or the plain
// code is asked for.
#include <cstring>

#include "format/field_table.hpp"
#include "format/tabled_cells.hpp"

namespace format::detail {

char* format_tabled_cells(const float* values, std::size_t count, char* out) {
  // Each entry is 8 bytes, of which the next cell overwrites the last two.
  for (std::size_t i = 0; i < count; ++i, out += 6) {
    std::uint32_t entry = tabled_entry(values[i]);
    if (entry == kTabledFields) return nullptr;
    std::memcpy(out, kFieldTable.fields[entry], kFieldSlot);
  }
  return out;
}

}  // namespace format::detail
