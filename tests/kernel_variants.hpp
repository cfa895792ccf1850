// SPDX-License-Identifier: MIT
// What the kernels' tests share: a variant's name where GoogleTest prints a parameter, and the
// checks that a build has the variants that its test preset expects and uses the widest of
// them that the processor runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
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

// The variants that the build must have, narrowest first, as the test preset lists them in
// MATRIX_REPORT_EXPECTED_VARIANTS (CMakePresets.json): set apart from CMake's choice of them,
// so that a fault in that choice shows. Empty where the tests run outside a test preset.
inline std::vector<std::string> expected_variants() {
  const char* listed = std::getenv("MATRIX_REPORT_EXPECTED_VARIANTS");
  std::istringstream words(listed == nullptr ? "" : listed);
  std::vector<std::string> names;
  for (std::string name; words >> name;) names.push_back(name);
  return names;
}

inline constexpr const char* kNoExpectedVariants =
    "MATRIX_REPORT_EXPECTED_VARIANTS lists no variants: run the tests through their test "
    "preset (ctest --preset NAME)";

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
// Whether the kernel's list of the processor's features, which holds only those whose registers
// it saves, has every one of `features`.
inline bool kernel_lists(std::initializer_list<std::string_view> features) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
  }
  std::istringstream words(line.substr(std::min(line.find(':'), line.size())));
  std::vector<std::string> flags{std::istream_iterator<std::string>(words), {}};
  return std::all_of(features.begin(), features.end(), [&](std::string_view feature) {
    return std::find(flags.begin(), flags.end(), feature) != flags.end();
  });
}
#endif

// Whether the processor here has what the variant `name` needs, asked of the processor rather
// than of the library: on Linux, of the kernel's list, so that a fault in the library's check
// through the compiler shows; on Windows, through the compiler.
inline bool processor_runs(const std::string& name) {
  if (name == "scalar" || name == "vector") return true;
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
  if (name == "avx2") return kernel_lists({"avx2"});
  if (name == "avx512") return kernel_lists({"avx512f", "avx512bw", "avx512vbmi"});
#elif defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (name == "avx2") return __builtin_cpu_supports("avx2") != 0;
  if (name == "avx512") {
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vbmi") != 0;
  }
#endif
  ADD_FAILURE() << "no check of the processor for the variant " << name;
  return false;
}

// `variants` are the target's, as the test preset expects them, in its order, and each runs
// here where the processor has what it needs.
template <typename Kernel>
void expect_variants_of_target(std::span<const cpu::Variant<Kernel>> variants) {
  std::vector<std::string> expected = expected_variants();
  if (expected.empty()) GTEST_SKIP() << kNoExpectedVariants;
  std::vector<std::string> names;
  for (const cpu::Variant<Kernel>& variant : variants) {
    names.emplace_back(variant.name);
    EXPECT_EQ(variant.runs_here, processor_runs(names.back())) << variant.name;
  }
  EXPECT_EQ(names, expected);
}

// `in_use` is the kernel of the widest expected variant that the processor runs.
template <typename Kernel>
void expect_widest_in_use(std::span<const cpu::Variant<Kernel>> variants, Kernel in_use) {
  std::vector<std::string> expected = expected_variants();
  if (expected.empty()) GTEST_SKIP() << kNoExpectedVariants;
  auto widest = std::find_if(expected.rbegin(), expected.rend(), processor_runs);
  ASSERT_NE(widest, expected.rend()) << "the processor runs none of the expected variants";
  auto row =
      std::find_if(variants.begin(), variants.end(),
                   [&](const cpu::Variant<Kernel>& variant) { return variant.name == *widest; });
  ASSERT_NE(row, variants.end()) << "the build has no variant " << *widest;
  EXPECT_EQ(in_use, row->kernel) << "the widest variant that runs here is " << *widest;
}

}  // namespace kernel_variants
