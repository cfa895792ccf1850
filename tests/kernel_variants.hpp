// SPDX-License-Identifier: MIT
// What the kernels' tests share: a variant's name where GoogleTest prints a parameter, and the
// checks that a build has every variant of its target and uses the widest the processor runs.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cpu/variants.hpp"

namespace cpu {

// Found by GoogleTest for the parameterised cases, which it would otherwise print as the
// struct's bytes, different from build to build.
template <typename Kernel>
void PrintTo(const Variant<Kernel>& variant, std::ostream* out) {
  *out << variant.name;
}

}  // namespace cpu

namespace kernel_variants {

// What follows is asked of the target and the processor here rather than through the library,
// so that a fault in CMake's choice of variants or in the library's own check of the processor
// shows.

// The variants that a build for this target has, narrowest first: scalar, then vector where
// the target has vector registers, then AVX2 on x86.
inline std::vector<std::string> variants_of_target() {
  std::vector<std::string> names = {"scalar"};
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__VX__)
  names.emplace_back("vector");
#endif
#if defined(__x86_64__) || defined(__i386__)
  names.emplace_back("avx2");
#endif
  return names;
}

inline bool processor_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// `variants` are those of the target, in order, and each runs here but AVX2 on a processor
// without it.
template <typename Kernel>
void expect_variants_of_target(std::span<const cpu::Variant<Kernel>> variants) {
  std::vector<std::string> names;
  for (const cpu::Variant<Kernel>& variant : variants) {
    names.emplace_back(variant.name);
    EXPECT_EQ(variant.runs_here, names.back() != "avx2" || processor_has_avx2()) << variant.name;
  }
  EXPECT_EQ(names, variants_of_target());
}

// `in_use` is the last of `variants` that runs here, and that is the widest of the target's
// that the processor runs.
template <typename Kernel>
void expect_widest_in_use(std::span<const cpu::Variant<Kernel>> variants, Kernel in_use) {
  const cpu::Variant<Kernel>* widest = nullptr;
  for (const cpu::Variant<Kernel>& variant : variants) {
    if (variant.runs_here) widest = &variant;
  }
  ASSERT_NE(widest, nullptr) << "no variant of this build runs here";
  EXPECT_EQ(in_use, widest->kernel) << "the widest variant that runs here is " << widest->name;
  std::vector<std::string> runnable = variants_of_target();
  if (runnable.back() == "avx2" && !processor_has_avx2()) runnable.pop_back();
  EXPECT_EQ(widest->name, runnable.back());
}

}  // namespace kernel_variants
