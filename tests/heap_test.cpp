// SPDX-License-Identifier: MIT
// The matrix on the heap: it zeroes its arrays itself, releases them in a fixed order (each
// row from the first to the last, then the row table, row_min and row_max), its storage
// estimate is never below what glibc's heap really takes, and the heap is readied at once for
// a large one. This binary replaces the global
// array allocation functions, to note the addresses that pass through them and to hand out
// blocks that are not zero.
#include "matrix/heap.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "matrix/matrix.hpp"
#include "tests/built.hpp"
#include "tests/program_posix.hpp"
#include "tests/sanitizers.hpp"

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

// Fresh blocks from the system are often zero already; these never are.
void* operator new[](std::size_t bytes) {
  void* address = std::malloc(bytes == 0 ? 1 : bytes);
  if (address == nullptr) throw std::bad_alloc();
  std::memset(address, 0xA5, bytes);
  note(address, allocated, allocated_count);
  return address;
}

void operator delete[](void* address) noexcept {
  note(address, released, released_count);
  std::free(address);
}

void operator delete[](void* address, std::size_t) noexcept { operator delete[](address); }

namespace {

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
  recording = true;
  { matrix::Matrix m(3, 2); }
  recording = false;
  // Allocated as row_min, row_max, the row table, then rows 0, 1 and 2.
  ASSERT_EQ(allocated_count, 6u);
  std::vector<void*> expected = {allocated[3], allocated[4], allocated[5],
                                 allocated[2], allocated[0], allocated[1]};
  EXPECT_EQ(std::vector<void*>(released, released + released_count), expected);
}

// What the heap takes for one rows x cols matrix, as the probe measures it in a process of
// its own with glibc's cache of freed blocks turned off; 0 where the probe failed.
std::uint64_t heap_taken(int rows, int cols) {
  int output[2];
  if (pipe(output) != 0) return 0;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    std::string row_text = std::to_string(rows);
    std::string col_text = std::to_string(cols);
    char tunables[] = "GLIBC_TUNABLES=glibc.malloc.tcache_count=0";
    char* environment[] = {tunables, nullptr};
    program::exec_built(built::kHeapProbe, {row_text.c_str(), col_text.c_str()}, environment);
    _exit(127);
  }
  close(output[1]);
  char text[32] = {};
  ssize_t length = read(output[0], text, sizeof text - 1);
  close(output[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::uint64_t taken = 0;
  if (length <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  std::from_chars(text, text + length, taken);
  return taken;
}

TEST(Matrix, StorageBytesIsNeverBelowWhatTheHeapTakes) {
  if (program::kAddressSanitizer)
    GTEST_SKIP() << "the address sanitizer's allocator is not glibc's";
  struct Shape {
    int rows, cols;
  } const shapes[] = {
      {0, 0},
      {-1, 9},
      {1, 0},
      {1, 1},
      {1, 6},
      {1, 7},
      {2, 3},
      {300, 1000},
      // The row table holds its length too: 3 rows take a 48-byte chunk, not 32.
      {3, 1},
      {5, 2},
      // Arrays of 160,000 bytes, which glibc maps on their own.
      {3, 40000},
      {40000, 1},
      // glibc maps a block by its chunk, the block and its header: rows a few bytes short of
      // 128 KiB are mapped, in whole pages.
      {3, 32762},
      {3, 32763},
      {3, 32764},
      {3, 32766},
      {3, 32767},
      {3, 32768},
      {100, 32766},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape.rows << " x " << shape.cols);
    std::uint64_t taken = heap_taken(shape.rows, shape.cols);
    ASSERT_GT(taken, 0u);
    std::uint64_t estimate = matrix::Matrix::storage_bytes(shape.rows, shape.cols);
    EXPECT_GE(estimate, taken);
    // Not far above either: at most a page a block, for blocks glibc chose not to map.
    std::uint64_t blocks = 3 + static_cast<std::uint64_t>(std::max(shape.rows, 0));
    EXPECT_LE(estimate, taken + 4096 * blocks);
  }
}

// What a child process that readies the heap for 64 MiB finds: 0 where the heap's free top
// then holds all of it and `check` passes for the range the heap grew by, another status
// where not.
int ready_heap_in_a_child(bool (*check)(std::uintptr_t first, std::uintptr_t last)) {
  pid_t pid = fork();
  if (pid == 0) {
    constexpr std::uint64_t kStorage = std::uint64_t{64} * 1024 * 1024;
    auto first = reinterpret_cast<std::uintptr_t>(sbrk(0));
    matrix::prepare_heap(kStorage);
    auto last = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (mallinfo2().keepcost < kStorage) _exit(1);
    _exit(check(first, last) ? 0 : 2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A large matrix's storage comes from one growth of the heap, not from one a row.
TEST(Heap, GrowsOnceForALargeMatrix) {
  if (program::kAddressSanitizer)
    GTEST_SKIP() << "the address sanitizer's allocator is not glibc's";
  EXPECT_EQ(ready_heap_in_a_child([](std::uintptr_t, std::uintptr_t) { return true; }), 0);
}

// True where the kernel's map of this process shows the middle of [first, last) marked for
// huge pages ("hg" among its VmFlags).
bool marked_for_huge_pages(std::uintptr_t first, std::uintptr_t last) {
  std::uintptr_t middle = first + (last - first) / 2;
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::size_t dash = line.find('-');
    auto [after_start, start_error] =
        std::from_chars(line.data(), line.data() + line.size(), start, 16);
    if (start_error == std::errc() && after_start == line.data() + dash) {
      std::from_chars(after_start + 1, line.data() + line.size(), end, 16);
      inside = start <= middle && middle < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line.find(" hg") != std::string::npos;
    }
  }
  return false;
}

// The new range is marked for huge pages before anything touches it.
TEST(Heap, MarksALargeMatrixForHugePages) {
  if (program::kAddressSanitizer)
    GTEST_SKIP() << "the address sanitizer's allocator is not glibc's";
  if (built::kEmulator[0] != nullptr) {
    GTEST_SKIP() << "under an emulator, the kernel's map is the emulator's, which ignores the mark";
  }
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
    GTEST_SKIP() << "this kernel has no transparent huge pages";
  }
  EXPECT_EQ(ready_heap_in_a_child(marked_for_huge_pages), 0);
}

}  // namespace
