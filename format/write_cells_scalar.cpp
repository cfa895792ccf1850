// SPDX-License-Identifier: MIT
// A run of cells from the lookup table, one at a time: the scalar variant, which every build
// has, and the baseline where the target has no vector registers.
#include <cstring>

#include "format/lookup_table.hpp"
#include "format/number_format.hpp"
#include "format/write_cells.hpp"

namespace format::detail {

// Each entry is kEntryBytes, of which the next cell overwrites what follows the cell. Nothing
// is fetched ahead: at this variant's pace the processor's own prefetch keeps up, and fetching
// cost more than it gained (bench/README.md, "Fetching the cells ahead").
char* WriteCells::scalar(const float* values, std::size_t count, std::size_t, char* out) {
  for (std::size_t i = 0; i < count; ++i, out += kCellBytes) {
    std::uint32_t entry = lookup_entry(values[i]);
    if (entry == kLookupEntries) return nullptr;
    std::memcpy(out, kLookupTable.fields[entry], kEntryBytes);
  }
  return out;
}

}  // namespace format::detail
