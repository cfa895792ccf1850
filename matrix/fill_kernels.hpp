// SPDX-License-Identifier: MIT
// Inside the random source, for its source files and their tests: the kernels that draw a row
// of cells at once, from the generator's state, as RandomSource::fill() says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cpu/variants.hpp"
#include "matrix/row_extremes.hpp"

namespace matrix::detail {

// Draws `count` cells into `out` from `state`, which it leaves where `count` steps take it,
// and returns their extremes, as RandomSource::fill() says.
using FillKernel = Extremes (*)(std::uint32_t& state, float* out, std::size_t count);

// The kernel that every build has, in plain code or in the build's own vector code; one source
// file for each kind of code defines it, and CMake picks the one this build uses.
Extremes fill_cells(std::uint32_t& state, float* out, std::size_t count);

// One way of drawing cells.
using FillVariant = cpu::Variant<FillKernel>;

// Every variant this build has, fill_cells first and the widest last; the processor's features
// are read at the first call. One source file per processor family defines it, and CMake picks
// the one this build's target needs.
std::span<const FillVariant> fill_variants();

}  // namespace matrix::detail
