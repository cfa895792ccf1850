// SPDX-License-Identifier: MIT
// A run of cells from the lookup table, checked four at a time with GCC's and clang's vector
// extensions and then copied from the table without a check each, so that the copies wait on
// no branch. The baseline where the target has vector registers.
#include <algorithm>
#include <cstring>

#include "format/lookup_table.hpp"
#include "format/number_format.hpp"
#include "format/write_cells.hpp"

namespace format::detail {
namespace {

// Four cells checked at once in a vector register.
constexpr std::size_t kCheckLanes = 4;
using CellLanes = float __attribute__((vector_size(kCheckLanes * 4)));
using BitLanes = std::uint32_t __attribute__((vector_size(kCheckLanes * 4)));
using WholeLanes = std::int32_t __attribute__((vector_size(kCheckLanes * 4)));

// The lanes, over the `count` values checked (a multiple of kCheckLanes), that saw a value
// that is not one of the table's whole numbers.
BitLanes outside_lanes(const float* values, std::size_t count) {
  BitLanes outside = {};
  for (std::size_t i = 0; i < count; i += kCheckLanes) {
    BitLanes bits;
    std::memcpy(&bits, values + i, sizeof bits);
    auto cells = reinterpret_cast<CellLanes>(bits);
    auto in_range = reinterpret_cast<BitLanes>(bits <= kLastLookupBits<float>);
    // Lanes out of range are zeroed first, since converting them would be undefined.
    auto safe = reinterpret_cast<CellLanes>(bits & in_range);
    auto wholes = __builtin_convertvector(safe, WholeLanes);
    auto exact = reinterpret_cast<BitLanes>(__builtin_convertvector(wholes, CellLanes) == cells);
    outside |= ~(in_range & exact);
  }
  return outside;
}

// True where every one of `count` values is one of the table's whole numbers. A cache line's
// cells at a time, the line ahead fetched first.
bool all_in_table(const float* values, std::size_t count, std::size_t readable) {
  std::size_t whole_checks = count / kCheckLanes * kCheckLanes;
  BitLanes outside = {};
  for (std::size_t line = 0; line < whole_checks; line += kCellsALine) {
    fetch_ahead(values, line, readable);
    outside |= outside_lanes(values + line, std::min(whole_checks - line, kCellsALine));
  }
  bool in_table = true;
  for (std::size_t k = 0; k < kCheckLanes; ++k) in_table &= outside[k] == 0;
  for (std::size_t i = whole_checks; i < count && in_table; ++i) {
    in_table = in_lookup_table(values[i]);
  }
  return in_table;
}

}  // namespace

char* WriteCells::vector(const float* values, std::size_t count, std::size_t readable, char* out) {
  if (!all_in_table(values, count, readable)) return nullptr;
  // Each entry is kEntryBytes, of which the next cell overwrites what follows the cell. The target
  // converts a float to an integer in one instruction.
  for (std::size_t i = 0; i < count; ++i, out += kCellBytes) {
    std::memcpy(out, kLookupTable.fields[static_cast<std::uint32_t>(values[i])], kEntryBytes);
  }
  return out;
}

}  // namespace format::detail
