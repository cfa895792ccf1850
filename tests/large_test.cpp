// SPDX-License-Identifier: MIT
// End to end on every system, with a report of hundreds of megabytes: byte for byte what the
// straightforward printf program prints, through every fast path the program has.
#include <gtest/gtest.h>

#include <string>

#include "matrix/matrix.hpp"
#include "tests/program.hpp"

namespace {

// 4097 x 4097 cells are 64 MiB and a little more: the fill stores them non-temporally, the
// storage takes huge pages where the kernel offers them, and the report's 100 MB go out in
// many blocks.
TEST(Program, PrintsALargeReportAsThePrintfProgramDoes) {
  constexpr int kSide = 4097;
  std::uint64_t storage = matrix::Matrix::storage_bytes(kSide, kSide, machine::process_machine());
  if (program::free_memory() < 2 * storage) {
    GTEST_SKIP() << "the two programs need " << 2 * storage / (std::uint64_t{1024} * 1024)
                 << " MiB between them, more than this machine has to spare";
  }
  const std::string input = std::to_string(kSide) + " " + std::to_string(kSide) + "\n";
  program::Outcome ours = program::run_hashed(input);
  program::Outcome printf_program = program::run_hashed(input, program::Built::kPrintfProgram);
  EXPECT_EQ(ours.status, 0);
  EXPECT_EQ(ours.err, "");
  EXPECT_EQ(printf_program.status, 0);
  EXPECT_EQ(ours.out_bytes, expected::output_bytes(kSide, kSide));
  EXPECT_EQ(ours.out_bytes, printf_program.out_bytes);
  EXPECT_EQ(ours.out_hash, printf_program.out_hash);
}

}  // namespace
