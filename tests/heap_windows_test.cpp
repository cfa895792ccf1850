// SPDX-License-Identifier: MIT
// What a block costs on the Windows heap: a header of two pointers and rounding to two
// pointers, and from the heap's limit on a block (65,024 such units), its own reservation in
// whole 64 KiB steps of address space.
#include <gtest/gtest.h>

#include <cstdint>

#include "matrix/heap.hpp"

namespace {

TEST(Heap, WindowsBlockCost) {
  constexpr bool kX86 = sizeof(void*) == 4;
  constexpr std::uint64_t kGranularity = 64 * 1024;
  struct Case {
    std::uint64_t bytes;
    std::uint64_t on_x86, on_x64;
  } const cases[] = {
      {100, 112, 128},
      {520000, 520008, 520016},    // below x86's limit of 520,192 bytes
      {600000, 655360, 600016},    // reserved on its own on x86 alone
      {2097152, 2162688, 2162688}  // reserved on both
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(matrix::heap_block_bytes(c.bytes, kGranularity), kX86 ? c.on_x86 : c.on_x64);
  }
  EXPECT_GE(matrix::system_page_size(), kGranularity);
}

}  // namespace
