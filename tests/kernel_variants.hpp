// SPDX-License-Identifier: MIT
// What the kernels' tests share: a variant's name where GoogleTest prints a parameter, and the
// check that the kernel in use is the widest variant the processor runs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <span>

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

// Asked of the processor here rather than through the library, so that a fault in the
// library's own check shows.
inline bool processor_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// `in_use` is the last of `variants` that runs here, and that is the AVX2 variant wherever the
// build has one and the processor runs it.
template <typename Kernel>
void expect_widest_in_use(std::span<const cpu::Variant<Kernel>> variants, Kernel in_use) {
  const cpu::Variant<Kernel>* widest = nullptr;
  for (const cpu::Variant<Kernel>& variant : variants) {
    if (variant.runs_here) widest = &variant;
  }
  ASSERT_NE(widest, nullptr) << "no variant of this build runs here";
  EXPECT_EQ(in_use, widest->kernel) << "the widest variant that runs here is " << widest->name;
  if (cpu::kHasAvx2Variant && processor_has_avx2()) {
    EXPECT_STREQ(widest->name, "avx2") << "the processor has AVX2";
  }
}

}  // namespace kernel_variants
