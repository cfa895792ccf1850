// SPDX-License-Identifier: MIT
// The matrix on glibc's heap: its storage estimate is never below what the heap really takes,
// a large one is backed with huge pages, and malloc is left as the user set it.
#include "matrix/heap.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
// MADV_COLLAPSE, which the kernel's header has where glibc's may not yet.
#include <linux/mman.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "matrix/matrix.hpp"
#include "tests/built.hpp"
#include "tests/program_posix.hpp"
#include "tests/sanitizers.hpp"

namespace {

// What the program at `path` prints for `rows` and `cols`, run with `environment` in a process
// of its own; nothing where it failed.
std::optional<std::string> probe(const char* path, int rows, int cols,
                                 std::vector<std::string> environment) {
  int output[2];
  if (pipe(output) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    std::string row_text = std::to_string(rows);
    std::string col_text = std::to_string(cols);
    std::vector<char*> variables;
    variables.reserve(environment.size() + 1);
    for (std::string& variable : environment) variables.push_back(variable.data());
    variables.push_back(nullptr);
    program::exec_built(path, {row_text.c_str(), col_text.c_str()}, variables.data());
    _exit(127);
  }
  close(output[1]);
  std::string text;
  char block[256];
  for (ssize_t n; (n = read(output[0], block, sizeof block)) > 0;) {
    text.append(block, static_cast<std::size_t>(n));
  }
  close(output[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// What the heap takes for one rows x cols matrix, as the probe measures it in a process of
// its own with glibc's cache of freed blocks turned off; 0 where the probe failed.
std::uint64_t heap_taken(int rows, int cols) {
  std::optional<std::string> text =
      probe(built::kHeapProbe, rows, cols, {"GLIBC_TUNABLES=glibc.malloc.tcache_count=0"});
  if (!text) return 0;
  const std::string& digits = *text;
  std::uint64_t taken = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), taken);
  return error == std::errc() ? taken : 0;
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
  std::uint64_t page = matrix::system_page_size();
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape.rows << " x " << shape.cols);
    std::uint64_t taken = heap_taken(shape.rows, shape.cols);
    ASSERT_GT(taken, 0u);
    std::uint64_t estimate = matrix::Matrix::storage_bytes(shape.rows, shape.cols);
    EXPECT_GE(estimate, taken);
    // glibc's estimate is not far above either: at most a page a block, for blocks glibc chose
    // not to map. The plain estimate is generous by design.
    if (built::kGlibcHeap) {
      std::uint64_t blocks = 3 + static_cast<std::uint64_t>(std::max(shape.rows, 0));
      EXPECT_LE(estimate, taken + page * blocks);
    }
  }
}

// What glibc's chunks cost on systems with 4, 16 and 64 KiB pages: a block and its header in
// 16-byte steps below 128 KiB; from there, mapped on its own in whole pages.
TEST(Heap, GlibcBlockCostOnEachPageSize) {
  if (!built::kGlibcHeap) GTEST_SKIP() << "this build estimates blocks the plain way";
  constexpr std::uint64_t kKiB = 1024;
  struct Case {
    std::uint64_t bytes;
    std::uint64_t on_4k, on_16k, on_64k;
  } const cases[] = {
      {24, 32, 32, 32},
      {100, 112, 112, 112},
      {131048, 131056, 131056, 131056},  // the largest chunk kept in the heap
      {131064, 135168, 147456, 196608},  // the smallest mapped
      {160000, 163840, 163840, 196608},
      {1048576, 1052672, 1064960, 1114112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(matrix::heap_block_bytes(c.bytes, 4 * kKiB), c.on_4k);
    EXPECT_EQ(matrix::heap_block_bytes(c.bytes, 16 * kKiB), c.on_16k);
    EXPECT_EQ(matrix::heap_block_bytes(c.bytes, 64 * kKiB), c.on_64k);
  }
}

// The anonymous memory of this process that huge pages back, in bytes, from
// /proc/self/smaps_rollup; 0 where it cannot be read.
std::uint64_t huge_page_bytes() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("AnonHugePages:", 0) != 0) continue;
    std::size_t digits = line.find_first_of("0123456789");
    std::uint64_t kib = 0;
    if (digits != std::string::npos) {
      std::from_chars(line.data() + digits, line.data() + line.size(), kib);
    }
    return kib * 1024;
  }
  return 0;
}

// Why this system cannot show whether the matrix's storage is backed with huge pages, or
// nothing where it can: a fresh range of one huge page (2 MiB, as on x86-64), touched once, is
// collapsed by hand and looked for.
std::optional<std::string> why_huge_pages_cannot_be_seen() {
  if (program::kAddressSanitizer) return "the address sanitizer's allocator is not glibc's";
  if (!built::kGlibcHeap) return "this build backs no storage with huge pages";
  if (built::kEmulator[0] != nullptr) {
    return "under an emulator, the kernel's map is the emulator's, which ignores the request";
  }
  std::ifstream enabled_file("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string enabled;
  std::getline(enabled_file, enabled);
  if (enabled.find("[madvise]") == std::string::npos) {
    return "transparent huge pages are not set to 'madvise' here (" + enabled +
           "), so the program's request makes no difference to see";
  }
  pid_t pid = fork();
  if (pid == 0) {
    constexpr std::size_t kRange = std::size_t{2} * 1024 * 1024;
    auto* range = static_cast<char*>(
        mmap(nullptr, 2 * kRange, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (range == MAP_FAILED) _exit(1);
    char* aligned = range + (kRange - reinterpret_cast<std::uintptr_t>(range) % kRange);
    aligned[0] = 1;
    bool collapsed = madvise(aligned, kRange, MADV_COLLAPSE) == 0 && huge_page_bytes() > 0;
    _exit(collapsed ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "this kernel collapses no memory into huge pages (before Linux 6.1, or none free)";
  }
  return std::nullopt;
}

// A large matrix's storage is backed with huge pages before the program writes it.
TEST(Heap, BacksALargeMatrixWithHugePages) {
  if (auto why = why_huge_pages_cannot_be_seen()) GTEST_SKIP() << *why;
  constexpr std::uint64_t kStorage = std::uint64_t{2048} * 8192 * sizeof(float);  // 64 MiB
  pid_t pid = fork();
  if (pid == 0) {
    std::uint64_t before = huge_page_bytes();
    matrix::Matrix m(2048, 8192);
    _exit(huge_page_bytes() >= before + kStorage / 2 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// After a large matrix, glibc's malloc serves blocks as it would have without one, under its
// defaults and under a user's settings: its mapping threshold still rises as mapped blocks are
// freed, and its padding of the heap is what it was.
TEST(Heap, LeavesTheAllocatorAsTheUserSetIt) {
  if (program::kAddressSanitizer)
    GTEST_SKIP() << "the address sanitizer's allocator is not glibc's";
  if (built::kEmulator[0] != nullptr) {
    GTEST_SKIP()
        << "under an emulator the heap's end is the emulator's, which gives it less room: "
           "glibc maps part of a large matrix on its own and serves blocks otherwise after";
  }
  struct Case {
    const char* tunables;
    const char* starts;  // what the probe prints first, with or without a matrix
  } const cases[] = {
      {"", "first mapped, again heap, "},
      {"GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4194304", "first heap, again heap, "},
      // The padding leaves room in the heap's top for the block.
      {"GLIBC_TUNABLES=glibc.malloc.top_pad=4194304", "first heap, again heap, grows by 419"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tunables);
    std::vector<std::string> environment;
    if (*c.tunables != '\0') environment.emplace_back(c.tunables);
    std::optional<std::string> without = probe(built::kMallocSettingsProbe, 0, 0, environment);
    std::optional<std::string> with = probe(built::kMallocSettingsProbe, 2048, 8192, environment);
    ASSERT_TRUE(without && with);
    EXPECT_EQ(without->rfind(c.starts, 0), 0u) << *without;
    EXPECT_EQ(*with, *without);
  }
}

}  // namespace
