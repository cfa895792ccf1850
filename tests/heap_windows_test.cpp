// SPDX-License-Identifier: MIT
// The storage estimate on the Windows heap against what the heap really commits for a matrix:
// the process's private bytes, its commit charge, before and after one is built.
#include <windows.h>
// After windows.h, which it needs.
#include <gtest/gtest.h>
#include <psapi.h>

#include <cstdint>

#include "matrix/matrix.hpp"

namespace {

// The memory committed to this process alone, in bytes (its commit charge, which Wine reports
// here but not as PrivateUsage); 0 where the system will not say.
std::uint64_t private_bytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(GetCurrentProcess(),
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof counters) == 0) {
    return 0;
  }
  return counters.PagefileUsage;
}

// Tall and narrow, where each row's header and rounding weigh most; square; and rows each
// reserved on their own, past the heap's limit on a block.
TEST(Matrix, StorageBytesIsNeverBelowWhatTheWindowsHeapCommits) {
  struct Shape {
    int rows, cols;
  } const shapes[] = {{2000000, 1}, {1000000, 3}, {1000, 1000}, {20, 300000}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape.rows << " x " << shape.cols);
    std::uint64_t before = private_bytes();
    ASSERT_GT(before, 0u);
    std::uint64_t committed = 0;
    {
      matrix::Matrix m(shape.rows, shape.cols);
      committed = private_bytes() - before;
    }
    EXPECT_GE(matrix::Matrix::storage_bytes(shape.rows, shape.cols), committed);
  }
}

}  // namespace
