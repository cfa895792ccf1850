// SPDX-License-Identifier: MIT
// The SIMD variants of the kernels that this build has, as CMake chose them
// (MATRIX_REPORT_KERNEL_VARIANTS), and the dispatch among them by what the processor running
// the program can do: the scalar variant always, the vector variant where the target has vector
// registers, and on x86 an AVX2 variant that needs a processor that has AVX2.
#pragma once

#include <cstddef>
#include <span>

namespace cpu {

inline constexpr bool kHasVectorVariant = MATRIX_REPORT_VECTOR_VARIANT;
inline constexpr bool kHasAvx2Variant = MATRIX_REPORT_AVX2_VARIANT;

// One variant of a kernel, and whether the processor running the program has the
// instructions it needs.
template <typename Kernel>
struct Variant {
  const char* name;
  bool runs_here;
  Kernel kernel;
};

// The variants of one kernel that this build has, narrowest first. Each kernel's header adds
// the rows of its build, so that a variant the build lacks is never named outside a discarded
// branch and needs no definition.
template <typename Kernel>
class VariantTable {
 public:
  void add(const Variant<Kernel>& variant) { rows_[count_++] = variant; }
  std::span<const Variant<Kernel>> rows() const { return {rows_, count_}; }

 private:
  static constexpr std::size_t kMostVariants = 3;  // scalar, vector and AVX2
  Variant<Kernel> rows_[kMostVariants]{};
  std::size_t count_ = 0;
};

// The kernel of the last of `variants` that the processor runs: they come narrowest first,
// and the first, the scalar variant, runs on every processor.
template <typename Kernel>
Kernel dispatch(std::span<const Variant<Kernel>> variants) {
  Kernel widest = variants.front().kernel;
  for (const Variant<Kernel>& variant : variants) {
    if (variant.runs_here) widest = variant.kernel;
  }
  return widest;
}

}  // namespace cpu
