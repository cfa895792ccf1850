// SPDX-License-Identifier: MIT
// The matrix's storage on Windows, as the system's map of the process shows it: its cost is
// never below the memory its mappings commit, nor far above it.
#include <windows.h>
// After windows.h, which it needs.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "matrix/matrix.hpp"
#include "storage/mapping.hpp"

namespace {

// The bytes committed in each reservation of the process's address space, by its base.
std::map<void*, std::uint64_t> committed_reservations() {
  std::map<void*, std::uint64_t> committed;
  MEMORY_BASIC_INFORMATION region{};
  for (char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT) committed[region.AllocationBase] += region.RegionSize;
  }
  return committed;
}

// What the reservations made since `before` commit.
std::uint64_t committed_since(const std::map<void*, std::uint64_t>& before) {
  std::uint64_t bytes = 0;
  for (const auto& [base, size] : committed_reservations()) {
    if (before.count(base) == 0) bytes += size;
  }
  return bytes;
}

// Tall and narrow, square, rows packed into chunks and across them, and rows of their own.
// The estimate counts each mapping in whole steps of the address space (64 KiB), of which
// the system commits whole pages: at most a step less for each of the few mappings here.
TEST(Storage, MatrixStorageBytesIsWhatItsMappingsCommit) {
  struct Shape {
    int rows, cols;
  } const shapes[] = {{1, 1}, {2000000, 1}, {1000, 1000}, {5, 5000000}, {2, 17000000}};
  constexpr std::uint64_t kMostMappings = 8;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape.rows << " x " << shape.cols);
    std::map<void*, std::uint64_t> before = committed_reservations();
    std::uint64_t committed = 0;
    {
      matrix::Matrix m(shape.rows, shape.cols);
      committed = committed_since(before);
    }
    std::uint64_t estimate =
        matrix::Matrix::storage_bytes(shape.rows, shape.cols, machine::process_machine());
    EXPECT_GE(estimate, committed);
    EXPECT_LE(estimate, committed + kMostMappings * machine::process_machine().pages.mapping_step);
    EXPECT_GT(committed, 0u);
  }
}

}  // namespace
