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

// One cell a step: fill_cells_scalar.cpp, in every build.
Extremes fill_cells_scalar(std::uint32_t& state, float* out, std::size_t count, Stores stores);
// Eight cells a step: fill_cells_vector.cpp, in builds whose target has vector registers.
Extremes fill_cells_vector(std::uint32_t& state, float* out, std::size_t count, Stores stores);
// Sixteen cells a step: fill_cells_avx2.cpp, in builds that have that variant.
Extremes fill_cells_avx2(std::uint32_t& state, float* out, std::size_t count, Stores stores);

// The baseline variant, which every processor the target covers runs: vector where the target
// has vector registers, scalar elsewhere. Both store through the cache.
inline Extremes fill_cells_baseline(std::uint32_t& state, float* out, std::size_t count,
                                    Stores stores) {
  if constexpr (cpu::kHasVectorVariant) {
    return fill_cells_vector(state, out, count, stores);
  } else {
    return fill_cells_scalar(state, out, count, stores);
  }
}

using FillVariant = cpu::Variant<FillKernel>;

// Every variant this build has, narrowest first. The processor's features are read at the
// first call.
inline std::span<const FillVariant> fill_variants() {
  static const cpu::VariantTable<FillKernel> variants = [] {
    cpu::VariantTable<FillKernel> table;
    table.add({"scalar", true, fill_cells_scalar});
    if constexpr (cpu::kHasVectorVariant) table.add({"vector", true, fill_cells_vector});
    if constexpr (cpu::kHasAvx2Variant) table.add({"avx2", cpu::has_avx2(), fill_cells_avx2});
    return table;
  }();
  return variants.rows();
}

// The kernel that RandomSource::fill() uses: the widest of fill_variants() that the processor
// runs, dispatched to at the first call.
FillKernel fill_kernel_in_use();

}  // namespace matrix::detail
