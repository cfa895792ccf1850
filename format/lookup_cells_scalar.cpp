// SPDX-License-Identifier: MIT
// A run of cells from the lookup table, one at a time: the scalar variant, where the target has
// no vector registers or scalar code alone is asked for.
#include <cstring>

#include "format/lookup_cells.hpp"
#include "format/lookup_table.hpp"

namespace format::detail {

char* format_lookup_cells(const float* values, std::size_t count, char* out) {
  // Each entry is 8 bytes, of which the next cell overwrites the last two.
  for (std::size_t i = 0; i < count; ++i, out += 6) {
    std::uint32_t entry = lookup_entry(values[i]);
    if (entry == kLookupEntries) return nullptr;
    std::memcpy(out, kLookupTable.fields[entry], kEntryBytes);
  }
  return out;
}

}  // namespace format::detail
