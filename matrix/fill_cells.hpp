// SPDX-License-Identifier: MIT
// Inside the random source, for its source files and their tests: the kernel that draws a row
// of cells at once from the generator's state, as RandomSource::fill() says, in each SIMD
// variant this build has, one source file a variant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu/variants.hpp"
#include "matrix/random_source.hpp"
#include "matrix/row_extremes.hpp"

namespace matrix::detail {

// Each variant draws `count` cells into `out` from `state`, which it leaves where `count` steps
// take it, and returns their extremes, storing them as `stores` says where the variant can, as
// RandomSource::fill() says.
struct FillCells {
  using Kernel = Extremes (*)(std::uint32_t& state, float* out, std::size_t count,
                              StoreMode stores);
  // One cell a step: fill_cells_scalar.cpp, in every build.
  static Extremes scalar(std::uint32_t& state, float* out, std::size_t count, StoreMode stores);
  // Eight cells a step: fill_cells_vector.cpp, in builds whose target has vector registers.
  static Extremes vector(std::uint32_t& state, float* out, std::size_t count, StoreMode stores);
  // Sixteen cells a step: fill_cells_avx2.cpp, in builds that have that variant.
  static Extremes avx2(std::uint32_t& state, float* out, std::size_t count, StoreMode stores);
  // Thirty-two cells a step: fill_cells_avx512.cpp, in builds that have that variant.
  static Extremes avx512(std::uint32_t& state, float* out, std::size_t count, StoreMode stores);
};

// The fill's variants; RandomSource::fill() uses the widest that the processor runs. The
// baseline stores through the cache.
using FillVariants = cpu::Variants<FillCells>;

}  // namespace matrix::detail
