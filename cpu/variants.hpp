// SPDX-License-Identifier: MIT
// The SIMD variants of the kernels that this build has, as CMake chose them
// (MATRIX_REPORT_KERNEL_VARIANTS), and the dispatch among them by what the processor running
// the program can do: the builtin variant, scalar code or the target's vector code, runs on
// every processor the build targets; on x86 an AVX2 variant beside it needs a processor that
// has AVX2.
#pragma once

#include <span>

namespace cpu {

inline constexpr const char* kBuiltinVariant = MATRIX_REPORT_BUILTIN_VARIANT;
inline constexpr bool kHasAvx2Variant = MATRIX_REPORT_AVX2_VARIANT;

// One variant of a kernel, and whether the processor running the program has the
// instructions it needs.
template <typename Kernel>
struct Variant {
  const char* name;
  bool runs_here;
  Kernel kernel;
};

// The kernel of the last of `variants` that the processor runs: they come narrowest first,
// and the first runs on every processor the build targets.
template <typename Kernel>
Kernel dispatch(std::span<const Variant<Kernel>> variants) {
  Kernel widest = variants.front().kernel;
  for (const Variant<Kernel>& variant : variants) {
    if (variant.runs_here) widest = variant.kernel;
  }
  return widest;
}

}  // namespace cpu
