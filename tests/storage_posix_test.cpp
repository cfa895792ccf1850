// SPDX-License-Identifier: MIT
// The matrix's storage on POSIX systems, as the kernel sees the process: its cost is what its
// mappings take, the mappings go back with the matrix, a matrix whose mappings cannot be had
// is refused with none of them touched, and on Linux its frames are marked for huge or small
// pages as the fault loop asks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogue.hpp"
#include "matrix/matrix.hpp"
#include "storage/arena.hpp"
#include "storage/fault_loop.hpp"
#include "storage/mapping.hpp"
#include "tests/built.hpp"
#include "tests/expected_report.hpp"
#include "tests/fake_machine.hpp"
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
    EXPECT_EQ(held,
              matrix::Matrix::storage_bytes(shape.rows, shape.cols, machine::process_machine()));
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
    std::optional<app::Failure> failure =
        app::run_dialogue(in, out, fake::machine_with_blocks(console::TextOutput::kMaxBlockBytes));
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

// The pages the kernel marks each frame of [start, start + frames * frame) with, as its smaps
// says in each mapping's VmFlags: 'h' for huge pages asked for ("hg"), 's' for small ones
// ("nh"), '-' for neither, '?' where no mapping of `pid` holds the frame.
std::string frame_marks(const std::string& pid, std::uintptr_t start, std::size_t frames,
                        std::size_t frame) {
  std::string marks(frames, '?');
  std::ifstream smaps("/proc/" + pid + "/smaps");
  std::uintptr_t from = 0;
  std::uintptr_t to = 0;
  for (std::string line; std::getline(smaps, line);) {
    std::size_t dash = line.find('-');
    if (dash != std::string::npos && dash > 0 && line.find(' ') > dash &&
        std::isxdigit(static_cast<unsigned char>(line[0])) != 0) {
      from = std::stoull(line.substr(0, dash), nullptr, 16);
      to = std::stoull(line.substr(dash + 1), nullptr, 16);
      continue;
    }
    if (line.rfind("VmFlags:", 0) != 0) continue;
    std::string flags = line + " ";
    char mark = flags.find(" hg ") != std::string::npos   ? 'h'
                : flags.find(" nh ") != std::string::npos ? 's'
                                                          : '-';
    for (std::size_t i = 0; i < frames; ++i) {
      std::uintptr_t at = start + i * frame;
      if (at >= from && at < to) marks[i] = mark;
    }
  }
  return marks;
}

// What the test itself reads of the kernel's transparent huge pages: nothing where they are
// not set to be given where asked for ("always" or "madvise"), or this process has them
// disabled, or they are no usable frame for eight of them in a few megabytes.
std::optional<std::string> why_huge_page_marks_cannot_be_seen() {
  if (built::kEmulator[0] != nullptr) {
    return "under an emulator, the kernel's map is the emulator's, which ignores the request";
  }
  std::ifstream enabled_file("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string enabled;
  std::getline(enabled_file, enabled);
  if (enabled.find("[always]") == std::string::npos &&
      enabled.find("[madvise]") == std::string::npos) {
    return "transparent huge pages are not offered here (" + enabled + ")";
  }
  if (prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1) {
    return "this process has transparent huge pages disabled";
  }
  std::ifstream size_file("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
  std::uint64_t size = 0;
  size_file >> size;
  if (size == 0 || size > std::uint64_t{8} * 1024 * 1024) {
    return "huge pages of " + std::to_string(size) + " bytes: the test maps eight of them";
  }
  return std::nullopt;
}

// With the fault loop given a fake clock and the kernel's own operations, the kernel marks the
// storage as the loop asks: where every huge page comes fast, every frame but the first (which
// times the small pages) is asked for huge pages; where every one comes slow, the one tried
// after the first is, and every frame after it is asked for small pages.
TEST(Storage, TheKernelMarksEachFrameAsTheFaultLoopAsks) {
  if (auto why = why_huge_page_marks_cannot_be_seen()) GTEST_SKIP() << *why;
  const machine::Machine& here = machine::process_machine();
  const std::uint64_t frame = here.pages.huge_page_bytes;
  ASSERT_GT(frame, 0u) << "the kernel offers huge pages, yet the program reads none";
  struct Case {
    const char* what;
    std::uint64_t huge_ns;
    const char* marks;
  } const cases[] = {
      {"every huge page fast", 100000, "shhhhhhh"},
      {"every huge page slow", 100000000, "shssssss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint64_t now = 0;
    char* small_frame = nullptr;
    storage::FrameOps ops{[&now] { return now; },
                          [&small_frame](char* start, std::size_t bytes, storage::PageSize size) {
                            if (size == storage::PageSize::kSmall) small_frame = start;
                            storage::ask_for_pages(start, bytes, size);
                          },
                          [&](char* start, std::size_t bytes) {
                            now += start == small_frame ? 1000000 : c.huge_ns;
                            return here.pages.frame_ops.fault_in(start, bytes);
                          }};
    const std::vector<storage::ArrayRun> arrays = {{1, 8 * frame}};
    storage::Arena arena(arrays, fake::pages_with(frame, ops));
    char* array = arena.array<char>(0, 0);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(array) % frame, 0u);
    EXPECT_EQ(frame_marks("self", reinterpret_cast<std::uintptr_t>(array), 8,
                          static_cast<std::size_t>(frame)),
              c.marks);
  }
}

// The mappings of process `pid` asked for huge pages ("hg" among the VmFlags of its smaps).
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

// The mappings that the program, given `input`, has asked for huge pages once its storage is
// filled, with transparent huge pages disabled for it or not: looked at while it waits to write
// its report to a pipe that the test has stopped reading.
int marked_mappings_of_a_run(const std::string& input, bool thp_disabled) {
  char path[] = "/tmp/matrix-report-replies-XXXXXX";
  int replies = mkstemp(path);
  if (replies < 0 ||
      write(replies, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    ADD_FAILURE() << "no file for the replies";
    return -1;
  }
  int output[2];
  if (pipe(output) != 0) return -1;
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
  int marked = mappings_marked_for_huge_pages(std::to_string(pid));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(output[0]);
  EXPECT_NE(seen.find("Row:0>"), std::string::npos) << seen;
  return marked;
}

// Where the kernel offers huge pages the program asks for them for its storage, and where the
// process has them disabled, as its parent may have set, it asks for none.
TEST(Storage, AsksForNoHugePagesWhereTheProcessHasThemDisabled) {
  if (auto why = why_huge_page_marks_cannot_be_seen()) GTEST_SKIP() << *why;
  const std::string input = "512 8192\n";  // 16 MiB
  EXPECT_GT(marked_mappings_of_a_run(input, false), 0);
  EXPECT_EQ(marked_mappings_of_a_run(input, true), 0);
}

// An arena whose memory cannot be had as it is faulted in gives back every mapping it made.
TEST(Storage, AnArenaRefusedAsItFaultsInGivesBackItsMappings) {
  if (auto why = why_mappings_cannot_be_seen()) GTEST_SKIP() << *why;
  constexpr std::size_t kFrame = std::size_t{2} * 1024 * 1024;
  const std::vector<storage::ArrayRun> arrays = {{1, 400}, {1, 400}, {1, 800}, {100, 1 << 20}};
  std::uint64_t before = *address_space_held();
  int faults = 0;
  storage::FrameOps ops{[] { return std::uint64_t{0}; },
                        [](char*, std::size_t, storage::PageSize) {},
                        [&faults](char*, std::size_t) { return ++faults < 30; }};
  {
    storage::Arena arena(arrays, fake::pages_with(kFrame, ops));
    EXPECT_GT(*address_space_held(), before + std::uint64_t{100} * (1 << 20));
    EXPECT_THROW(fake::each_array(arena, arrays, [](char*, std::uint64_t) {}), std::bad_alloc);
  }
  EXPECT_EQ(*address_space_held(), before);
}

// The kernel's answers while the storage is faulted in, made by a preloaded library: a busy
// resource or a signal is tried again, and the report comes whole; a kernel that knows no
// MADV_POPULATE_WRITE (before Linux 5.14) has every page touched instead (the library stops a
// program that leaves one untouched), with the same report;
// memory that the kernel cannot back (ENOMEM, as under a memory cgroup's limit), or a resource
// busy past a few tries, refuses the matrix, and nothing of the report is printed. The program
// faults its storage in itself where it takes huge pages, so a matrix too small for a frame
// asks nothing.
TEST(Program, WeathersTheKernelsAnswersWhileFaultingIn) {
  if (auto why = program::why_preload_fails()) GTEST_SKIP() << *why;
  if (auto why = why_huge_page_marks_cannot_be_seen()) GTEST_SKIP() << *why;
  const std::string framed = "1000 5000\n";  // 20 MB, ten frames of 2 MiB
  const std::string frameless = "20 300\n";  // 24 KB
  const char* refusal = "matrix-report: not enough memory for a 1000 x 5000 matrix\n";
  program::Options plain;
  plain.count_output = true;
  plain.hash_output = true;
  struct Case {
    const std::string& input;
    const char* answers;
    int status;
    const char* err;
  } const cases[] = {
      {framed, "MATRIX_REPORT_POPULATE=busy", 0, ""},
      {framed, "MATRIX_REPORT_POPULATE=unsupported", 0, ""},
      {frameless, "MATRIX_REPORT_POPULATE=unsupported", 0, ""},
      {framed, "MATRIX_REPORT_POPULATE=again", 1, refusal},
      {framed, "MATRIX_REPORT_POPULATE=full:1", 1, refusal},
      {framed, "MATRIX_REPORT_POPULATE=full:4", 1, refusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + c.answers);
    program::Outcome expected = program::run(c.input, plain);
    program::Options options = plain;
    options.preload = built::kFailingPopulate;
    options.environment = {c.answers};
    program::Outcome result = program::run(c.input, options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    if (c.status == 0) {
      EXPECT_EQ(result.out_hash, expected.out_hash);
      EXPECT_EQ(result.out_bytes, expected.out_bytes);
    } else {
      EXPECT_EQ(result.out_bytes, std::string(expected::kPrompts).size());
    }
  }
}

using fake::FakeMachine;
using fake::kMs;
using storage::ArrayRun;

constexpr std::size_t kFrame = std::size_t{2} * 1024 * 1024;
constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

// The arrays of a rows x cols matrix with 8-byte pointers, as the matrix takes them.
std::vector<ArrayRun> matrix_arrays(std::uint64_t rows, std::uint64_t cols) {
  return {{1, rows * 4}, {1, rows * 4}, {1, rows * 8}, {rows, cols * 4}};
}

// The arena given 2 MiB frames, which every POSIX system aligns a mapping to, and a fake machine,
// over rows of 1 MiB in two chunks: it marks each mapping of whole frames for huge pages when it
// maps it, before any array is taken; faults in each of their whole frames once, in order, as the
// arrays reach them; marks only the first frame for small pages, where every huge page comes fast;
// and leaves the rest, the last frame of a mapping that is not whole among it, to fault in as it is
// first written.
TEST(Storage, TheArenaFaultsInEachWholeFrameOnce) {
  const std::vector<ArrayRun> arrays = matrix_arrays(100, kMiB / 4);
  FakeMachine machine([](std::size_t) { return kMs / 10; });
  storage::Arena arena(arrays, fake::pages_with(kFrame, machine.ops()));
  ASSERT_EQ(machine.marks.size(), 2u);
  EXPECT_TRUE(machine.faulted.empty());
  fake::each_array(arena, arrays, [](char*, std::uint64_t) {});
  // The plan: the tables and 63 rows in a first mapping of 31 whole frames and a part of one
  // more, the other 37 rows in a second of 18 whole frames and half of one more.
  std::vector<char*> whole_frames;
  for (const FakeMachine::Mark& mark :
       std::vector(machine.marks.begin(), machine.marks.begin() + 2)) {
    EXPECT_EQ(mark.size, storage::PageSize::kHuge);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mark.start) % kFrame, 0u);
    for (std::size_t frame = 0; frame + kFrame <= mark.bytes; frame += kFrame) {
      whole_frames.push_back(mark.start + frame);
    }
  }
  EXPECT_EQ(whole_frames.size(), 31u + 18u);
  EXPECT_EQ(machine.faulted, whole_frames);
  ASSERT_EQ(machine.marks.size(), 3u);
  EXPECT_EQ(machine.marks[2],
            (FakeMachine::Mark{whole_frames[0], kFrame, storage::PageSize::kSmall}));
}

// Memory that the kernel cannot back as it is faulted in, as under a cgroup's limit, is a
// refusal of the array that reached it.
TEST(Storage, TheArenaRefusesAnArrayWhoseFramesCannotBeHad) {
  const std::vector<ArrayRun> arrays = matrix_arrays(100, kMiB / 4);
  FakeMachine machine([](std::size_t) { return kMs / 10; }, 30);
  storage::Arena arena(arrays, fake::pages_with(kFrame, machine.ops()));
  EXPECT_THROW(fake::each_array(arena, arrays, [](char*, std::uint64_t) {}), std::bad_alloc);
  EXPECT_EQ(machine.faulted.size(), 30u);
}
}  // namespace
