// SPDX-License-Identifier: MIT
// End to end on Windows: a write that fails is reported as on other systems; there is no
// SIGPIPE, so a closed pipe is a failed write like any other.
#include "tests/program_windows.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Program, ReportsAWriteToAClosedPipe) {
  program::Outcome result = program::run_into_closed_pipe("2 3\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "matrix-report: cannot write standard output: Broken pipe\n");
}

}  // namespace
