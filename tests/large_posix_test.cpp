// SPDX-License-Identifier: MIT
// End to end on POSIX systems, with matrices of hundreds of megabytes to gigabytes: near the
// end of a 32-bit address space and of the user's limits, each is printed whole or refused
// before any of its storage is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "matrix/matrix.hpp"
#include "tests/built.hpp"
#include "tests/program_posix.hpp"

namespace {

using program::Options;
using program::Outcome;

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

struct Shape {
  int rows, cols;
};

std::string input_of(Shape shape) {
  return std::to_string(shape.rows) + " " + std::to_string(shape.cols) + "\n";
}

Outcome run_counted(Shape shape, Options options) {
  options.count_output = true;
  return program::run(input_of(shape), options);
}

// Storage from 2 to 3.5 GB, rows of 600 KB and tall and wide shapes, in the usual layout and
// in the legacy one, which maps from the bottom up and leaves less room: each matrix is
// printed whole or refused early, and 4000 x 150000 (2.4 GB) is printed.
TEST(Program, PrintsOrRefusesEarlyEachMatrixNearA32BitAddressSpace) {
  if (sizeof(void*) > 4) {
    GTEST_SKIP() << "a 64-bit process can address these matrices: the machine's memory decides";
  }
  constexpr Shape kMustPrint = {4000, 150000};
  const Shape shapes[] = {{3300, 150000}, {3600, 150000}, {3900, 150000}, kMustPrint,
                          {4500, 150000}, {4800, 150000}, {5200, 150000}, {5800, 150000},
                          {12000000, 60}, {2, 370000000}, {1, 870000000}};
  // Any of them may be printed, so the largest must fit.
  std::uint64_t needed = 0;
  for (Shape shape : shapes) {
    needed = std::max(
        needed, matrix::Matrix::storage_bytes(shape.rows, shape.cols, machine::process_machine()));
  }
  std::uint64_t room = program::free_memory();
  if (room < needed + 256 * kMiB) {
    GTEST_SKIP() << "the sweep needs " << needed / kMiB << " MiB and more to spare; this machine "
                 << "has " << room / kMiB << " MiB";
  }
  // In the legacy layout, a few of them: the smallest, the largest and the odd shapes.
  const Shape legacy_shapes[] = {
      {3300, 150000}, kMustPrint, {5200, 150000}, {12000000, 60}, {2, 370000000}};
  for (bool legacy_layout : {false, true}) {
    if (legacy_layout && built::kEmulator[0] != nullptr) continue;
    for (Shape shape : legacy_layout ? std::span<const Shape>(legacy_shapes) : shapes) {
      SCOPED_TRACE(testing::Message() << shape.rows << " x " << shape.cols
                                      << (legacy_layout ? " in the legacy layout" : ""));
      Options options;
      options.legacy_layout = legacy_layout;
      Outcome result = run_counted(shape, options);
      EXPECT_TRUE(program::printed_whole_or_refused_early(result, shape.rows, shape.cols));
      if (shape.rows == kMustPrint.rows && !legacy_layout) {
        EXPECT_EQ(result.status, 0);
      }
    }
  }
}

// malloc serves only the program's small buffers, all of them set up before the matrix is
// mapped, so of its settings only those that move the program's address space can still change
// a run: a top pad, which reserves address space at the first allocation (1 GB here, in either
// spelling), and a heap and blocks aligned to huge pages, which take up to a few MiB more.
// Beside each, a matrix is printed whole where it fits and refused before any of its storage
// is touched where it does not.
TEST(Program, MallocSettingsLeaveTheMatrixAlone) {
  if (auto why = program::why_memory_limits_fail()) GTEST_SKIP() << *why;
  constexpr Shape kBesideThePad = {3000, 110000};  // 1.32 GB
  constexpr Shape kAtTheEdge = {3170, 10000};      // 127 MB, which a few MiB more decide
  struct Case {
    const char* setting;
    Shape shape;
    rlim_t address_space_kib;
    std::optional<int> status;  // 0 printed, 1 refused; nothing where the machine decides
  } const cases[] = {
      {"MALLOC_TOP_PAD_=1000000000", kBesideThePad, 2400000, 0},
      {"MALLOC_TOP_PAD_=1000000000", kBesideThePad, 2000000, 1},
      {"GLIBC_TUNABLES=glibc.malloc.top_pad=1000000000", kBesideThePad, 2000000, 1},
      {"GLIBC_TUNABLES=glibc.malloc.hugetlb=1", kAtTheEdge, 131072, std::nullopt},
      {"GLIBC_TUNABLES=glibc.malloc.hugetlb=2", kAtTheEdge, 131072, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << ", " << c.shape.rows << " x " << c.shape.cols
                                    << " under ulimit -v " << c.address_space_kib);
    std::uint64_t storage =
        matrix::Matrix::storage_bytes(c.shape.rows, c.shape.cols, machine::process_machine());
    if (program::free_memory() < storage + 256 * kMiB) {
      GTEST_SKIP() << "a matrix of " << storage / kMiB << " MiB needs more than this machine has";
    }
    Options options;
    options.environment = {c.setting};
    options.address_space = c.address_space_kib * 1024;
    Outcome result = run_counted(c.shape, options);
    EXPECT_TRUE(program::printed_whole_or_refused_early(result, c.shape.rows, c.shape.cols));
    if (c.status) {
      EXPECT_EQ(result.status, *c.status);
    }
  }
}

}  // namespace
