// The matrix releases its arrays in a fixed order: each row from the first to the last, then
// the row table, then row_min, then row_max. This binary replaces the global array allocation
// functions to note the addresses that pass through them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "matrix/matrix.hpp"

namespace {

bool recording = false;
// Fixed arrays, so that noting an address never allocates.
void* allocated[16];
std::size_t allocated_count = 0;
void* released[16];
std::size_t released_count = 0;

void note(void* address, void** list, std::size_t& count) {
  if (recording && count < 16) list[count++] = address;
}

}  // namespace

void* operator new[](std::size_t bytes) {
  void* address = std::malloc(bytes == 0 ? 1 : bytes);
  if (address == nullptr) throw std::bad_alloc();
  note(address, allocated, allocated_count);
  return address;
}

void operator delete[](void* address) noexcept {
  note(address, released, released_count);
  std::free(address);
}

void operator delete[](void* address, std::size_t) noexcept { operator delete[](address); }

namespace {

TEST(Matrix, ReleasesRowsFirstToLastThenTheTables) {
  recording = true;
  { matrix::Matrix m(3, 2); }
  recording = false;
  // Allocated as row_min, row_max, the row table, then rows 0, 1 and 2.
  ASSERT_EQ(allocated_count, 6u);
  std::vector<void*> expected = {allocated[3], allocated[4], allocated[5],
                                 allocated[2], allocated[0], allocated[1]};
  EXPECT_EQ(std::vector<void*>(released, released + released_count), expected);
}

}  // namespace
