// SPDX-License-Identifier: MIT
// End to end on Windows: a write that fails is reported as on other systems; there is no
// SIGPIPE, so a closed pipe is a failed write like any other.
#include "tests/program_windows.hpp"

#include <gtest/gtest.h>

namespace {

// However the reader goes, the program says so as it would on Linux with SIGPIPE ignored.
TEST(Program, ReportsAWriteToAClosedPipe) {
  using program::PipeClosing;
  struct Case {
    PipeClosing closing;
    const char* input;
  } const cases[] = {
      {PipeClosing::kBeforeTheProgramStarts, "2 3\n"},
      // Far more than a pipe holds, so that the program is still writing when the reader goes.
      {PipeClosing::kWhileItWrites, "3000 3000\n"},
      {PipeClosing::kServerDisconnects, "3000 3000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.closing));
    program::Outcome result = program::run_into_closing_pipe(c.input, c.closing);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "matrix-report: cannot write standard output: Broken pipe\n");
  }
}

// A tall matrix of one column on 32-bit Windows: each row takes 16 bytes of its own and 12 in
// the row table and the extremes, seven times its four bytes, and the estimate counts that, so
// that 100000000 x 1, 400 MB of cells in 2.8 GB, is refused before any of it is touched
// rather than after the 2 GB that the program can address.
TEST(Program, RefusesATallMatrixBeyondA32BitAddressSpace) {
  if (sizeof(void*) > 4) {
    GTEST_SKIP() << "a 64-bit process can address the matrix: the machine's memory decides";
  }
  program::Outcome result = program::run_counted("100000000 1\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "matrix-report: not enough memory for a 100000000 x 1 matrix\n");
  EXPECT_TRUE(program::touched_no_storage(result.peak_kib)) << result.peak_kib << " KiB";
}

}  // namespace
