// SPDX-License-Identifier: MIT
// The matrix's storage on POSIX systems, as the kernel sees the process: its cost is what its
// mappings take, the mappings go back with the matrix, and a matrix whose mappings cannot be
// had is refused with none of them touched.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "app/dialogue.hpp"
#include "matrix/matrix.hpp"
#include "tests/built.hpp"
#include "tests/program_posix.hpp"
#include "tests/sanitizers.hpp"

namespace {

// The address space this process holds now (VmSize), or nothing where Linux does not say.
std::optional<std::uint64_t> address_space_held() {
  return program::kib_line_bytes("/proc/self/status", "VmSize");
}

// Why the address space this process holds cannot show the matrix's mappings, or nothing.
std::optional<std::string> why_mappings_cannot_be_seen() {
  if (built::kEmulator[0] != nullptr)
    return "under an emulator, the address space is the emulator's";
  if (program::kAddressSanitizer) return "the address sanitizer maps memory of its own as it goes";
  if (!address_space_held()) return "this system does not report the address space a process holds";
  return std::nullopt;
}

// The storage estimate is exactly what the matrix maps, and all of it goes back with the
// matrix: tall and narrow, rows packed into chunks and across them, and rows of their own.
TEST(Storage, MatrixStorageBytesIsWhatItsMappingsTake) {
  if (auto why = why_mappings_cannot_be_seen()) GTEST_SKIP() << *why;
  struct Shape {
    int rows, cols;
  } const shapes[] = {{1, 1},     {2, 3},       {300, 1000},   {1000000, 1},
                      {3, 40000}, {5, 5000000}, {2, 17000000}, {100, 32767}};
  { matrix::Matrix warm_up(2, 3); }  // what the first matrix alone sets up
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape.rows << " x " << shape.cols);
    std::uint64_t before = *address_space_held();
    std::uint64_t held = 0;
    {
      matrix::Matrix m(shape.rows, shape.cols);
      held = *address_space_held() - before;
    }
    EXPECT_EQ(held, matrix::Matrix::storage_bytes(shape.rows, shape.cols));
    EXPECT_EQ(*address_space_held(), before);
  }
}

// Past the check, the address space to map the matrix cannot be had: the run is refused as
// too large, having printed only the prompts and touched none of the storage. Run in a process
// of its own, with at most 256 MiB of address space beside what it holds.
TEST(Dialogue, RefusesAMatrixWhoseMappingsCannotBeHad) {
  if (auto why = program::why_memory_limits_fail()) GTEST_SKIP() << *why;
  std::optional<std::uint64_t> held = address_space_held();
  if (!held) GTEST_SKIP() << "this system does not report the address space a process holds";
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(output[0]);
    // Hard as well as soft, and never above the hard limit inherited, which a process without
    // the privilege may lower but not raise. A 32-bit build reads a hard limit beyond 4 GiB as
    // unlimited, so the limit read could not be set back as it was.
    rlimit inherited{};
    if (getrlimit(RLIMIT_AS, &inherited) != 0) _exit(2);
    auto tight = static_cast<rlim_t>(
        std::min<std::uint64_t>(*held + std::uint64_t{256} * 1024 * 1024, inherited.rlim_max));
    rlimit limit{tight, tight};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    console::TextInput in("1000 250000\n");  // 1 GB
    std::string text;
    console::TextOutput out(text);
    std::optional<app::Failure> failure = app::run_dialogue(in, out, [] { return UINT64_MAX; });
    out.flush();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::string report = (failure ? failure->message : "printed") + "|" + text + "|" +
                         std::to_string(usage.ru_maxrss < 128L * 1024);
    _exit(write(output[1], report.data(), report.size()) == static_cast<ssize_t>(report.size())
              ? 0
              : 3);
  }
  close(output[1]);
  std::string seen;
  char block[256];
  for (ssize_t n; (n = read(output[0], block, sizeof block)) > 0;) {
    seen.append(block, static_cast<std::size_t>(n));
  }
  close(output[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(seen, "not enough memory for a 1000 x 250000 matrix|\r\nRow ?:\r\nCol ?:|1");
}

}  // namespace
