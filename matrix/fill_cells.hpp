// SPDX-License-Identifier: MIT
// Inside the random source, for its source files and their tests: the kernel that draws a row
// of cells at once from the generator's state, as RandomSource::fill() says, in each way this
// build has, one source file a way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cpu/features.hpp"
#include "cpu/variants.hpp"
#include "cpu/ways.hpp"
#include "matrix/random_source.hpp"
#include "matrix/row_extremes.hpp"

namespace matrix::detail {

// Draws `count` cells into `out` from `state`, which it leaves where `count` steps take it,
// and returns their extremes, storing them as `stores` says where the way can, as
// RandomSource::fill() says.
using FillKernel = Extremes (*)(std::uint32_t& state, float* out, std::size_t count, Stores stores);

// The build's own way: fill_cells_plain.cpp or fill_cells_vector.cpp, which store through the
// cache.
Extremes fill_cells(std::uint32_t& state, float* out, std::size_t count, Stores stores);
// Sixteen cells a step: fill_cells_avx2.cpp, in builds that have that way.
Extremes fill_cells_avx2(std::uint32_t& state, float* out, std::size_t count, Stores stores);

using FillVariant = cpu::Variant<FillKernel>;

// Every way this build has, its own first and the widest last. The processor's features are
// read at the first call.
inline std::span<const FillVariant> fill_variants() {
  if constexpr (cpu::kHasAvx2Way) {
    static const FillVariant ways[] = {{cpu::kOwnWay, true, fill_cells},
                                       {"avx2", cpu::has_avx2(), fill_cells_avx2}};
    return ways;
  } else {
    static const FillVariant ways[] = {{cpu::kOwnWay, true, fill_cells}};
    return ways;
  }
}

// The kernel that RandomSource::fill() uses: the widest of fill_variants() that the processor
// runs, chosen at the first call.
FillKernel fill_kernel_in_use();

}  // namespace matrix::detail
