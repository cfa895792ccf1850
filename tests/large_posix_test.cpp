// SPDX-License-Identifier: MIT
// End to end on POSIX systems, with matrices of hundreds of megabytes to gigabytes: near the
// end of a 32-bit address space and of the user's limits, each is printed whole or refused
// before any of its storage is touched; and on Linux the storage takes huge pages where they
// come fast, and none where the process has them disabled.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "matrix/matrix.hpp"
#include "tests/built.hpp"
#include "tests/program_posix.hpp"

namespace {

using program::Options;
using program::Outcome;

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

struct Shape {
  int rows, cols;
};

std::string input_of(Shape shape) {
  return std::to_string(shape.rows) + " " + std::to_string(shape.cols) + "\n";
}

Outcome run_counted(Shape shape, Options options) {
  options.count_output = true;
  return program::run(input_of(shape), options);
}

// Storage from 2 to 3.5 GB, rows of 600 KB and tall and wide shapes, in the usual layout and
// in the legacy one, which maps from the bottom up and leaves less room: each matrix is
// printed whole or refused early, and 4000 x 150000 (2.4 GB) is printed.
TEST(Program, PrintsOrRefusesEarlyEachMatrixNearA32BitAddressSpace) {
  if (sizeof(void*) > 4) {
    GTEST_SKIP() << "a 64-bit process can address these matrices: the machine's memory decides";
  }
  constexpr Shape kMustPrint = {4000, 150000};
  const Shape shapes[] = {{3300, 150000}, {3600, 150000}, {3900, 150000}, kMustPrint,
                          {4500, 150000}, {4800, 150000}, {5200, 150000}, {5800, 150000},
                          {12000000, 60}, {2, 370000000}, {1, 870000000}};
  // Any of them may be printed, so the largest must fit.
  std::uint64_t needed = 0;
  for (Shape shape : shapes) {
    needed = std::max(needed, matrix::Matrix::storage_bytes(shape.rows, shape.cols));
  }
  std::uint64_t room = program::free_memory();
  if (room < needed + 256 * kMiB) {
    GTEST_SKIP() << "the sweep needs " << needed / kMiB << " MiB and more to spare; this machine "
                 << "has " << room / kMiB << " MiB";
  }
  // In the legacy layout, a few of them: the smallest, the largest and the odd shapes.
  const Shape legacy_shapes[] = {
      {3300, 150000}, kMustPrint, {5200, 150000}, {12000000, 60}, {2, 370000000}};
  for (bool legacy_layout : {false, true}) {
    if (legacy_layout && built::kEmulator[0] != nullptr) continue;
    for (Shape shape : legacy_layout ? std::span<const Shape>(legacy_shapes) : shapes) {
      SCOPED_TRACE(testing::Message() << shape.rows << " x " << shape.cols
                                      << (legacy_layout ? " in the legacy layout" : ""));
      Options options;
      options.legacy_layout = legacy_layout;
      Outcome result = run_counted(shape, options);
      EXPECT_TRUE(program::printed_whole_or_refused_early(result, shape.rows, shape.cols));
      if (shape.rows == kMustPrint.rows && !legacy_layout) {
        EXPECT_EQ(result.status, 0);
      }
    }
  }
}

// malloc serves only the program's small buffers, all of them set up before the matrix is
// mapped, so of its settings only those that move the program's address space can still change
// a run: a top pad, which reserves address space at the first allocation (1 GB here, in either
// spelling), and a heap and blocks aligned to huge pages, which take up to a few MiB more.
// Beside each, a matrix is printed whole where it fits and refused before any of its storage
// is touched where it does not.
TEST(Program, MallocSettingsLeaveTheMatrixAlone) {
  if (auto why = program::why_memory_limits_fail()) GTEST_SKIP() << *why;
  constexpr Shape kBesideThePad = {3000, 110000};  // 1.32 GB
  constexpr Shape kAtTheEdge = {3170, 10000};      // 127 MB, which a few MiB more decide
  struct Case {
    const char* setting;
    Shape shape;
    rlim_t address_space_kib;
    std::optional<int> status;  // 0 printed, 1 refused; nothing where the machine decides
  } const cases[] = {
      {"MALLOC_TOP_PAD_=1000000000", kBesideThePad, 2400000, 0},
      {"MALLOC_TOP_PAD_=1000000000", kBesideThePad, 2000000, 1},
      {"GLIBC_TUNABLES=glibc.malloc.top_pad=1000000000", kBesideThePad, 2000000, 1},
      {"GLIBC_TUNABLES=glibc.malloc.hugetlb=1", kAtTheEdge, 131072, std::nullopt},
      {"GLIBC_TUNABLES=glibc.malloc.hugetlb=2", kAtTheEdge, 131072, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << ", " << c.shape.rows << " x " << c.shape.cols
                                    << " under ulimit -v " << c.address_space_kib);
    std::uint64_t storage = matrix::Matrix::storage_bytes(c.shape.rows, c.shape.cols);
    if (program::free_memory() < storage + 256 * kMiB) {
      GTEST_SKIP() << "a matrix of " << storage / kMiB << " MiB needs more than this machine has";
    }
    Options options;
    options.environment = {c.setting};
    options.address_space = c.address_space_kib * 1024;
    Outcome result = run_counted(c.shape, options);
    EXPECT_TRUE(program::printed_whole_or_refused_early(result, c.shape.rows, c.shape.cols));
    if (c.status) {
      EXPECT_EQ(result.status, *c.status);
    }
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

// The mappings of process `pid` marked for huge pages (MADV_HUGEPAGE, "hg" among the VmFlags
// of its smaps).
int mappings_marked_for_huge_pages(const std::string& pid) {
  std::ifstream smaps("/proc/" + pid + "/smaps");
  int marked = 0;
  for (std::string line; std::getline(smaps, line);) {
    if (line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos) {
      ++marked;
    }
  }
  return marked;
}

// What one run on `input`, with transparent huge pages disabled for it or not, has once its
// storage is filled: looked at while the program waits to write its report to a pipe that the
// test has stopped reading.
struct PagesOfARun {
  std::uint64_t huge_page_bytes = 0;  // of its memory, backed by huge pages
  int marked_mappings = 0;            // asked for huge pages
};
PagesOfARun huge_pages_of_a_run(const std::string& input, bool thp_disabled) {
  char path[] = "/tmp/matrix-report-replies-XXXXXX";
  int replies = mkstemp(path);
  if (replies < 0 ||
      write(replies, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    ADD_FAILURE() << "no file for the replies";
    return {};
  }
  int output[2];
  if (pipe(output) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    lseek(replies, 0, SEEK_SET);
    dup2(replies, STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    if (thp_disabled) (void)prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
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
  PagesOfARun pages{huge_page_bytes(std::to_string(pid)),
                    mappings_marked_for_huge_pages(std::to_string(pid))};
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(output[0]);
  EXPECT_NE(seen.find("Row:0>"), std::string::npos) << seen;
  return pages;
}

// Free memory that the kernel hands out again as huge pages at once, for as long as it lives:
// `bytes` of huge pages faulted in, whatever they cost now, and every other one given back.
// A machine that hands its free memory back to its host makes each huge page slow until it is
// backed again, and the program then rightly takes small pages. The blocks given back stay
// backed, and with their neighbours held they cannot merge into larger free blocks, which the
// kernel would hand out only after every free block of a huge page's size.
class FastHugePages {
 public:
  explicit FastHugePages(std::size_t bytes) : bytes_(2 * bytes + kHuge) {
    void* range = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (range == MAP_FAILED) return;
    range_ = static_cast<char*>(range);
    char* start = range_ + (kHuge - reinterpret_cast<std::uintptr_t>(range_) % kHuge);
    (void)madvise(start, 2 * bytes, MADV_HUGEPAGE);
    for (std::size_t offset = 0; offset < 2 * bytes; offset += kHuge) start[offset] = 1;
    for (std::size_t offset = kHuge; offset < 2 * bytes; offset += 2 * kHuge) {
      (void)munmap(start + offset, kHuge);
    }
  }
  ~FastHugePages() {
    // What was given back already is no longer mapped; munmap passes over it.
    if (range_ != nullptr) (void)munmap(range_, bytes_);
  }
  FastHugePages(const FastHugePages&) = delete;
  FastHugePages& operator=(const FastHugePages&) = delete;

 private:
  static constexpr std::size_t kHuge = std::size_t{2} * 1024 * 1024;
  std::size_t bytes_;
  char* range_ = nullptr;
};

// With huge pages disabled for the process, its storage has none, and the program asks for
// none. Where huge pages come fast, as just after memory was given back in them, it asks for
// them, and at least three quarters of its storage is in huge pages.
// The kernel does not promise which free block it hands out next, so the run is tried three
// times, each after fast huge pages of its own.
TEST(Storage, HugePagesBackTheStorageWhereTheyComeFastAndNoneWhereDisabled) {
  if (auto why = why_huge_pages_cannot_be_seen()) GTEST_SKIP() << *why;
  const Shape shape = {2048, 16384};  // 128 MiB
  std::uint64_t storage = matrix::Matrix::storage_bytes(shape.rows, shape.cols);
  PagesOfARun disabled = huge_pages_of_a_run(input_of(shape), true);
  EXPECT_EQ(disabled.huge_page_bytes, 0u);
  EXPECT_EQ(disabled.marked_mappings, 0);
  std::uint64_t best = 0;
  for (int attempt = 0; attempt < 3 && best < storage * 3 / 4; ++attempt) {
    FastHugePages fast(static_cast<std::size_t>(storage));
    PagesOfARun pages = huge_pages_of_a_run(input_of(shape), false);
    EXPECT_GT(pages.marked_mappings, 0);
    best = std::max(best, pages.huge_page_bytes);
  }
  EXPECT_GE(best, storage * 3 / 4) << "of " << storage;
}

}  // namespace
