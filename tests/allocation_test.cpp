// SPDX-License-Identifier: MIT
// The matrix's arrays as the global array allocation functions see them, which this binary
// replaces: the matrix zeroes them itself, releases them in a fixed order (each row from the
// first to the last, then the row table, row_min and row_max), and a run whose allocation
// fails after the memory check has passed is refused, with everything it took given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogue.hpp"
#include "matrix/matrix.hpp"

namespace {

// Fixed arrays, so that noting an address never allocates.
constexpr std::size_t kNoted = 16;
struct Record {
  bool on = false;
  // While on, the allocation of this index, counted from 0, fails; none where empty.
  std::optional<std::size_t> failing;
  std::size_t attempts = 0;
  void* allocated[kNoted] = {};
  std::size_t allocated_count = 0;
  void* released[kNoted] = {};
  std::size_t released_count = 0;
};
Record record;

void note(void* address, void** list, std::size_t& count) {
  if (record.on && count < kNoted) list[count++] = address;
}

}  // namespace

// Fresh blocks from the system are often zero already; these never are.
void* operator new[](std::size_t bytes) {
  if (record.on && record.attempts++ == record.failing) throw std::bad_alloc();
  void* address = std::malloc(bytes == 0 ? 1 : bytes);
  if (address == nullptr) throw std::bad_alloc();
  std::memset(address, 0xA5, bytes);
  note(address, record.allocated, record.allocated_count);
  return address;
}

void operator delete[](void* address) noexcept {
  note(address, record.released, record.released_count);
  std::free(address);
}

void operator delete[](void* address, std::size_t) noexcept { operator delete[](address); }

namespace {

// Notes the array allocations of one scope, failing the one `failing` says.
class Recording {
 public:
  explicit Recording(std::optional<std::size_t> failing = std::nullopt) {
    record = Record{};
    record.failing = failing;
    record.on = true;
  }
  ~Recording() { record.on = false; }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
};

std::vector<void*> allocated() {
  return std::vector<void*>(record.allocated, record.allocated + record.allocated_count);
}
std::vector<void*> released() {
  return std::vector<void*>(record.released, record.released + record.released_count);
}

TEST(Matrix, ZeroesEveryCellAndExtremeItself) {
  matrix::Matrix m(3, 40);
  std::string text;
  console::TextOutput out(text);
  m.print(out);
  out.flush();
  std::string expected = "\r\n Matrix \r\n";
  for (int r = 0; r < 3; ++r) {
    expected += "Row:" + std::to_string(r) + ">";
    for (int c = 0; c < 40; ++c) expected += "    0 ";
    expected += " Max:     0 Min:     0 Min-Max =     0 \r\n";
  }
  EXPECT_EQ(text, expected);
}

TEST(Matrix, ReleasesRowsFirstToLastThenTheTables) {
  {
    Recording recording;
    { matrix::Matrix m(3, 2); }
  }
  // Allocated as row_min, row_max, the row table, then rows 0, 1 and 2.
  std::vector<void*> in = allocated();
  ASSERT_EQ(in.size(), 6u);
  EXPECT_EQ(released(), (std::vector<void*>{in[3], in[4], in[5], in[2], in[0], in[1]}));
}

// The memory check finds room, then each of the matrix's six arrays in turn cannot be had, as
// where another process took the memory in between: the run is refused as too large, having
// printed only the prompts, and gives back every array it had.
TEST(Dialogue, RefusesAMatrixWhoseAllocationFailsAfterTheCheck) {
  constexpr int kRows = 3;
  constexpr int kCols = 20000;
  ASSERT_GT(matrix::Matrix::storage_bytes(kRows, kCols), app::kCheckedAbove);
  for (std::size_t failing = 0; failing < 6; ++failing) {
    SCOPED_TRACE(failing);
    console::TextInput in("3 20000\n");
    std::string text;
    console::TextOutput out(text);
    std::optional<app::Failure> failure;
    {
      Recording recording(failing);
      failure = app::run_dialogue(in, out, [] { return UINT64_MAX; });
    }
    out.flush();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, "not enough memory for a 3 x 20000 matrix");
    EXPECT_EQ(text, "\r\nRow ?:\r\nCol ?:");
    std::vector<void*> in_use = allocated();
    std::vector<void*> given_back = released();
    EXPECT_EQ(in_use.size(), failing);
    std::sort(in_use.begin(), in_use.end());
    std::sort(given_back.begin(), given_back.end());
    EXPECT_EQ(given_back, in_use);
  }
}

}  // namespace
