// SPDX-License-Identifier: MIT
// The SIMD variants of the kernels that this build has, as CMake chose them
// (MATRIX_REPORT_KERNEL_VARIANTS), and the dispatch among them by what the processor running
// the program can do: the scalar variant always, the vector variant where the target has vector
// registers, and on x86 an AVX2 variant and an AVX-512 one, each for a processor that has it.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "cpu/features.hpp"

namespace cpu {

inline constexpr bool kHasVectorVariant = MATRIX_REPORT_VECTOR_VARIANT;
inline constexpr bool kHasAvx2Variant = MATRIX_REPORT_AVX2_VARIANT;
inline constexpr bool kHasAvx512Variant = MATRIX_REPORT_AVX512_VARIANT;

// One variant of a kernel, and whether the processor running the program has the
// instructions it needs.
template <typename Kernel>
struct Variant {
  const char* name;
  bool runs_here;
  Kernel kernel;
};

// The variants of one kernel. `Family` names the kernel's type as `Kernel` and declares one
// static function of that type per variant: `scalar`, `vector`, `avx2` and `avx512`. Each variant's
// source file defines its function, and only builds that have the variant compile that file: a
// variant the build lacks is named only in a discarded branch here, so it needs no definition.
template <typename Family>
class Variants {
 public:
  using Kernel = typename Family::Kernel;

  // Every variant this build has, narrowest first. The processor's features are read at the
  // first call.
  static std::span<const Variant<Kernel>> all() {
    static const std::array<Variant<Kernel>, kCount> variants = [] {
      std::array<Variant<Kernel>, kCount> built{};
      std::size_t count = 0;
      built[count++] = {"scalar", true, &Family::scalar};
      if constexpr (kHasVectorVariant) built[count++] = {"vector", true, &Family::vector};
      if constexpr (kHasAvx2Variant) built[count++] = {"avx2", has_avx2(), &Family::avx2};
      if constexpr (kHasAvx512Variant) {
        built[count++] = {"avx512", has_avx512(), &Family::avx512};
      }
      return built;
    }();
    return variants;
  }

  // The variant that every processor the target covers runs, and that the wider variants hand
  // the ends of a run to: vector where the target has vector registers, scalar elsewhere.
  static constexpr Kernel baseline() {
    if constexpr (kHasVectorVariant) {
      return &Family::vector;
    } else {
      return &Family::scalar;
    }
  }

  // The widest variant that the processor runs, dispatched to once, at the first call.
  static Kernel in_use() {
    static const Kernel chosen = [] {
      Kernel widest{};
      for (const Variant<Kernel>& variant : all()) {
        if (variant.runs_here) widest = variant.kernel;
      }
      return widest;
    }();
    return chosen;
  }

 private:
  static constexpr std::size_t kCount = 1 + kHasVectorVariant + kHasAvx2Variant + kHasAvx512Variant;
};

}  // namespace cpu
