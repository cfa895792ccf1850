// SPDX-License-Identifier: MIT
// End to end on Windows, with matrices of gigabytes: near the end of a 32-bit address space,
// each is printed whole or refused before any of its storage is touched.
#include <gtest/gtest.h>

#include <string>

#include "matrix/matrix.hpp"
#include "tests/program.hpp"

namespace {

// Rows of 530 KB, which a 32-bit program's 2 GiB hold about 3400 of, beside what the system
// maps for it.
TEST(Program, PrintsOrRefusesEarlyEachMatrixNearA32BitAddressSpace) {
  if (sizeof(void*) > 4) {
    GTEST_SKIP() << "a 64-bit process can address these matrices: the machine's memory decides";
  }
  constexpr int kCols = 132500;
  for (int rows : {3312, 3406, 3500, 3620, 3660}) {
    SCOPED_TRACE(testing::Message() << rows << " x " << kCols);
    std::uint64_t storage = matrix::Matrix::storage_bytes(rows, kCols, machine::process_machine());
    if (program::free_memory() < storage) {
      GTEST_SKIP() << "a matrix of " << storage / (1024 * 1024)
                   << " MiB needs more than this machine has";
    }
    program::Outcome result =
        program::run_counted(std::to_string(rows) + " " + std::to_string(kCols) + "\n");
    EXPECT_TRUE(program::printed_whole_or_refused_early(result, rows, kCols));
  }
}

}  // namespace
