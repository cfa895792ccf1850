// SPDX-License-Identifier: MIT
// Inside the random source, for its source files and their tests: the kernel that draws a row
// of cells at once from the generator's state, as RandomSource::fill() says, in each SIMD
// variant this build has, one source file a variant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cpu/features.hpp"
#include "cpu/variants.hpp"
#include "matrix/random_source.hpp"
#include "matrix/row_extremes.hpp"

namespace matrix::detail {

// Draws `count` cells into `out` from `state`, which it leaves where `count` steps take it,
// and returns their extremes, storing them as `stores` says where the variant can, as
// RandomSource::fill() says.
using FillKernel = Extremes (*)(std::uint32_t& state, float* out, std::size_t count, Stores stores);

// The builtin variant: fill_cells_scalar.cpp or fill_cells_vector.cpp, which store through
// the cache.
Extremes fill_cells(std::uint32_t& state, float* out, std::size_t count, Stores stores);
// Sixteen cells a step: fill_cells_avx2.cpp, in builds that have that variant.
Extremes fill_cells_avx2(std::uint32_t& state, float* out, std::size_t count, Stores stores);

using FillVariant = cpu::Variant<FillKernel>;

// Every variant this build has, the builtin one first and the widest last. The processor's
// features are read at the first call.
inline std::span<const FillVariant> fill_variants() {
  if constexpr (cpu::kHasAvx2Variant) {
    static const FillVariant variants[] = {{cpu::kBuiltinVariant, true, fill_cells},
                                           {"avx2", cpu::has_avx2(), fill_cells_avx2}};
    return variants;
  } else {
    static const FillVariant variants[] = {{cpu::kBuiltinVariant, true, fill_cells}};
    return variants;
  }
}

// The kernel that RandomSource::fill() uses: the widest of fill_variants() that the processor
// runs, dispatched to at the first call.
FillKernel fill_kernel_in_use();

}  // namespace matrix::detail
