// SPDX-License-Identifier: MIT
// The matrix on glibc's heap: its storage estimate is never below what the heap really takes,
// under glibc's defaults and under a user's settings; the program backs a large matrix's
// storage with huge pages; and malloc is left as the user set it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "heap/block_cost.hpp"
#include "heap/glibc_settings.hpp"
#include "heap/page_size.hpp"
#include "tests/built.hpp"
#include "tests/program_posix.hpp"
#include "tests/sanitizers.hpp"

namespace {

// What the program at `path` prints, given `arguments` and run with `environment` in a
// process of its own; nothing where it failed.
std::optional<std::string> probe(const char* path, const std::vector<std::string>& arguments,
                                 std::vector<std::string> environment) {
  int output[2];
  if (pipe(output) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    std::vector<const char*> words;
    words.reserve(arguments.size());
    for (const std::string& argument : arguments) words.push_back(argument.c_str());
    std::vector<char*> variables;
    variables.reserve(environment.size() + 1);
    for (std::string& variable : environment) variables.push_back(variable.data());
    variables.push_back(nullptr);
    program::exec_built(path, words, variables.data());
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

struct Measured {
  std::uint64_t taken = 0;     // what the heap handed out for the matrix, by its own count
  std::uint64_t estimate = 0;  // the program's estimate, in the same environment
};

// What the heap takes for one rows x cols matrix and what the program estimates, as the probe
// finds them in a process of its own with `environment`; nothing where the probe failed.
std::optional<Measured> heap_taken(int rows, int cols,
                                   const std::vector<std::string>& environment) {
  std::optional<std::string> text =
      probe(built::kHeapProbe, {std::to_string(rows), std::to_string(cols)}, environment);
  if (!text) return std::nullopt;
  Measured measured;
  const char* end = text->data() + text->size();
  auto [space, error] = std::from_chars(text->data(), end, measured.taken);
  if (error != std::errc() || space == end) return std::nullopt;
  if (std::from_chars(space + 1, end, measured.estimate).ec != std::errc()) return std::nullopt;
  return measured;
}

// Under glibc's defaults and under users' lower thresholds for mapping a block on its own
// (glibc's cache of freed blocks turned off, which its count takes as in use).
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
  const std::vector<std::string> environments[] = {
      {"GLIBC_TUNABLES=glibc.malloc.tcache_count=0"},
      {"GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.mmap_threshold=0"},
      {"GLIBC_TUNABLES=glibc.malloc.tcache_count=0", "MALLOC_MMAP_THRESHOLD_=4096"},
  };
  std::uint64_t page = heap::page_size();
  for (const std::vector<std::string>& environment : environments) {
    SCOPED_TRACE(environment.back());
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(testing::Message() << shape.rows << " x " << shape.cols);
      std::optional<Measured> measured = heap_taken(shape.rows, shape.cols, environment);
      ASSERT_TRUE(measured.has_value());
      EXPECT_GE(measured->estimate, measured->taken);
      // Nor far above: at most a page a block, for blocks glibc chose not to map.
      std::uint64_t blocks = 3 + static_cast<std::uint64_t>(std::max(shape.rows, 0));
      EXPECT_LE(measured->estimate, measured->taken + page * blocks);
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
    EXPECT_EQ(heap::block_bytes(c.bytes, 4 * kKiB), c.on_4k);
    EXPECT_EQ(heap::block_bytes(c.bytes, 16 * kKiB), c.on_16k);
    EXPECT_EQ(heap::block_bytes(c.bytes, 64 * kKiB), c.on_64k);
  }
}

// The user's settings as the environment gives them: any malloc tunable or alias counts as a
// setting, and the threshold and padding are read from either form, the costlier kept.
TEST(Heap, ReadsTheUsersMallocSettings) {
  struct Case {
    std::map<std::string, std::string> environment;
    bool any;
    std::optional<std::uint64_t> mmap_threshold, top_pad;
    std::uint64_t hugetlb;
  } const cases[] = {
      {{}, false, std::nullopt, std::nullopt, 0},
      {{{"GLIBC_TUNABLES", "glibc.cpu.hwcaps=-AVX2"}}, false, std::nullopt, std::nullopt, 0},
      {{{"GLIBC_TUNABLES", "glibc.malloc.tcache_count=0"}}, true, std::nullopt, std::nullopt, 0},
      {{{"GLIBC_TUNABLES",
         "glibc.cpu.x=1:glibc.malloc.mmap_threshold=0x1000:glibc.malloc.hugetlb=1"}},
       true,
       4096,
       std::nullopt,
       1},
      {{{"GLIBC_TUNABLES", "glibc.malloc.top_pad=1048576"}, {"MALLOC_TOP_PAD_", "4096"}},
       true,
       std::nullopt,
       1048576,
       0},
      {{{"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=65536"},
        {"MALLOC_MMAP_THRESHOLD_", "4096"}},
       true,
       4096,
       std::nullopt,
       0},
      {{{"MALLOC_ARENA_MAX", "1"}}, true, std::nullopt, std::nullopt, 0},
      {{{"MALLOC_CHECK_", "3"}}, true, std::nullopt, std::nullopt, 0},
      {{{"MALLOC_MMAP_THRESHOLD_", "lots"}}, true, std::nullopt, std::nullopt, 0},
      {{{"MALLOC_CONF", "x"}}, false, std::nullopt, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [name, value] : c.environment)
      shown.append(name).append("=").append(value + " ");
    SCOPED_TRACE(shown);
    heap::GlibcSettings settings = heap::parse_glibc_settings([&c](const char* name) {
      auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(settings.any, c.any);
    EXPECT_EQ(settings.mmap_threshold, c.mmap_threshold);
    EXPECT_EQ(settings.top_pad, c.top_pad);
    EXPECT_EQ(settings.hugetlb, c.hugetlb);
  }
}

// The anonymous memory of process `pid` that huge pages back, in bytes, from its
// smaps_rollup; 0 where it cannot be read.
std::uint64_t huge_page_bytes(const std::string& pid = "self") {
  std::ifstream rollup("/proc/" + pid + "/smaps_rollup");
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

// Why this system cannot show whether the program backs a matrix's storage with huge pages,
// or nothing where it can: huge pages must be given only where asked for, and a fresh range
// of one huge page (2 MiB, as on x86-64), marked and touched, must get one.
std::optional<std::string> why_huge_pages_cannot_be_seen() {
  if (program::kAddressSanitizer) return "the address sanitizer's allocator is not glibc's";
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
    bool backed = madvise(aligned, kRange, MADV_HUGEPAGE) == 0 && (aligned[0] = 1) != 0 &&
                  huge_page_bytes() > 0;
    _exit(backed ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "this kernel gave no huge page to a marked range (none free, or none for this size)";
  }
  return std::nullopt;
}

// The program's storage of a large matrix, rows narrow and rows wider than glibc would
// otherwise map on their own, is backed with huge pages once it is filled: looked at while the
// program waits to write its report to a pipe that the test has stopped reading. With a malloc
// setting of the user's, the program leaves malloc alone, and the storage has none.
TEST(Heap, TheProgramBacksALargeMatrixWithHugePages) {
  if (auto why = why_huge_pages_cannot_be_seen()) GTEST_SKIP() << *why;
  struct Case {
    const char* input;
    std::uint64_t storage;
    const char* setting;
    bool backed;
  } const cases[] = {
      {"2048 8192\n", std::uint64_t{2048} * 8192 * 4, nullptr, true},
      {"100 100000\n", std::uint64_t{100} * 100000 * 4, nullptr, true},
      {"2048 8192\n", std::uint64_t{2048} * 8192 * 4, "GLIBC_TUNABLES=glibc.malloc.tcache_count=7",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << (c.setting ? c.setting : ""));
    char path[] = "/tmp/matrix-report-replies-XXXXXX";
    int replies = mkstemp(path);
    ASSERT_GE(replies, 0);
    ASSERT_EQ(write(replies, c.input, std::strlen(c.input)),
              static_cast<ssize_t>(std::strlen(c.input)));
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    pid_t pid = fork();
    if (pid == 0) {
      lseek(replies, 0, SEEK_SET);
      dup2(replies, STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      close(output[0]);
      if (c.setting != nullptr) putenv(const_cast<char*>(c.setting));
      program::exec_built(built::kProgram, {}, environ);
      _exit(127);
    }
    close(replies);
    unlink(path);
    close(output[1]);
    // The report's first rows come once the matrix is built and filled.
    std::string seen;
    char block[4096];
    while (seen.find("Row:0>") == std::string::npos) {
      ssize_t n = read(output[0], block, sizeof block);
      if (n <= 0) break;
      seen.append(block, static_cast<std::size_t>(n));
    }
    std::uint64_t backed = huge_page_bytes(std::to_string(pid));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(output[0]);
    ASSERT_NE(seen.find("Row:0>"), std::string::npos) << seen;
    if (c.backed) {
      EXPECT_GE(backed, c.storage * 3 / 4);
    } else {
      EXPECT_EQ(backed, 0u);
    }
  }
}

// How glibc's malloc serves blocks after a large matrix, built by the class alone or through
// the program's dialogue: whether a 256 KiB block is mapped on its own, the first time and again
// once freed, and how far the heap grows for a small block past its top.
std::optional<std::string> after_a_matrix(const char* way, int rows, int cols,
                                          const char* tunables) {
  std::vector<std::string> environment;
  if (*tunables != '\0') environment.emplace_back(tunables);
  return probe(built::kMallocSettingsProbe, {way, std::to_string(rows), std::to_string(cols)},
               environment);
}

// With a setting of the user's, malloc serves blocks after a large matrix as it would have
// without one, whether the matrix was built by the class or through the program's dialogue:
// its mapping threshold still rises as mapped blocks are freed, and its padding of the heap is
// what it was. Without one, the dialogue's setting up leaves the threshold fixed and the
// padding as it was; the class alone changes nothing.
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
    const char* starts;       // what the probe prints first, with no matrix
    const char* road_starts;  // and after a matrix through the dialogue
  } const cases[] = {
      {"", "first mapped, again heap, grows by 13", "first heap, again heap, grows by 13"},
      {"GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4194304", "first heap, again heap, ", nullptr},
      // The padding leaves room in the heap's top for the block.
      {"GLIBC_TUNABLES=glibc.malloc.top_pad=4194304", "first heap, again heap, grows by 419",
       nullptr},
      {"MALLOC_TOP_PAD_=4194304", "first heap, again heap, grows by 419", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tunables);
    std::optional<std::string> without = after_a_matrix("class", 0, 0, c.tunables);
    std::optional<std::string> by_class = after_a_matrix("class", 2048, 8192, c.tunables);
    std::optional<std::string> by_road = after_a_matrix("dialogue", 2048, 8192, c.tunables);
    ASSERT_TRUE(without && by_class && by_road);
    EXPECT_EQ(without->rfind(c.starts, 0), 0u) << *without;
    EXPECT_EQ(*by_class, *without);
    if (c.road_starts == nullptr) {
      EXPECT_EQ(*by_road, *without);
    } else {
      EXPECT_EQ(by_road->rfind(c.road_starts, 0), 0u) << *by_road;
    }
  }
}

}  // namespace
