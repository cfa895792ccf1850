// SPDX-License-Identifier: MIT
// The kernel's files read from fixture trees: only a regular file within its bound is read, a
// file a line at a time stops at the line that serves, and what memory/ and storage/ read from
// them, where a file that cannot be trusted is the same as a missing one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kernel_files/reader.hpp"
#include "machine/machine.hpp"
#include "memory/reported_memory.hpp"
#include "storage/huge_pages.hpp"

namespace {

using kernel_files::kMostFileBytes;
using kernel_files::kMostLineBytes;
using std::nullopt;

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

// Files under a root directory, each path with its text.
using Files = std::map<std::string, std::string>;

// What may stand in a kernel file's place where the system cannot be trusted.
enum class Untrusted {
  kDevZero,    // a device without end (a link to /dev/zero: a bind mount needs privilege)
  kFifo,       // a FIFO, which no one writes
  kOversized,  // the file's own text, and more than kMostFileBytes in all
};

const char* name_of(Untrusted kind) {
  switch (kind) {
    case Untrusted::kDevZero:
      return "/dev/zero";
    case Untrusted::kFifo:
      return "a FIFO";
    case Untrusted::kOversized:
      return "an oversized file";
  }
  return "";
}

constexpr Untrusted kEveryUntrusted[] = {Untrusted::kDevZero, Untrusted::kFifo,
                                         Untrusted::kOversized};

// Temporary directories that stand for the system's root, each holding the files given, and
// in one file's place, where asked, something that cannot be trusted.
class FixtureTree : public testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(base_); }

  // A new root holding `files`, each path under it with its text.
  std::string root_with(const Files& files) {
    std::filesystem::path root = base_ / std::to_string(roots_++);
    std::filesystem::create_directories(root);
    for (const auto& [path, text] : files) write(root / path, text);
    return root.string();
  }

  // A new root holding `files`, but `untrusted` in the place of the one at `path`.
  std::string root_with(Files files, const std::string& path, Untrusted untrusted) {
    std::string text = files[path];
    files.erase(path);
    std::string root = root_with(files);
    std::filesystem::path file = std::filesystem::path(root) / path;
    std::filesystem::create_directories(file.parent_path());
    switch (untrusted) {
      case Untrusted::kDevZero:
        std::filesystem::create_symlink("/dev/zero", file);
        break;
      case Untrusted::kFifo:
        EXPECT_EQ(mkfifo(file.c_str(), 0600), 0);
        break;
      case Untrusted::kOversized:
        // Lines of spaces, which every parser passes over, beyond the bound.
        while (text.size() <= kMostFileBytes) text += "\n" + std::string(99, ' ');
        write(file, text);
        break;
    }
    return root;
  }

  // A new file at `path` holding `text`, folders and all.
  static void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path base_ = std::filesystem::temp_directory_path() /
                                ("matrix-report-kernel-" + std::to_string(std::random_device()()));
  int roots_ = 0;
};

using KernelFiles = FixtureTree;

// The size that fstat gives is not the text: /proc's files say 0 bytes.
TEST_F(KernelFiles, ReadsAFileToItsEndWhateverItsSizeSays) {
  struct stat status {};
  ASSERT_EQ(stat("/proc/self/status", &status), 0);
  ASSERT_EQ(status.st_size, 0);
  std::optional<std::string> text = kernel_files::read_file("/proc/self/status");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->rfind("Name:", 0), 0u) << *text;
  EXPECT_NE(text->find("\nVmSize:"), std::string::npos) << *text;
}

// A regular file up to the bound reads whole; one byte more, a file of any other kind, or none
// at all, reads as nothing, and has no lines.
TEST_F(KernelFiles, ReadsOnlyARegularFileWithinTheBound) {
  const std::string at_bound(kMostFileBytes, 'x');
  std::string root = root_with({{"empty", ""}, {"at-bound", at_bound}});
  EXPECT_EQ(kernel_files::read_file(root + "/empty"), "");
  EXPECT_EQ(kernel_files::read_file(root + "/at-bound"), at_bound);
  std::filesystem::create_directory(root + "/folder");
  std::filesystem::create_symlink("/dev/null", root + "/null");
  const std::string others[] = {root + "/missing", root + "/folder", root + "/null"};
  for (const std::string& path : others) {
    SCOPED_TRACE(path);
    EXPECT_EQ(kernel_files::read_file(path), nullopt);
    EXPECT_FALSE(kernel_files::find_line(path, [](std::string_view) { return true; }));
  }
  for (Untrusted kind : kEveryUntrusted) {
    SCOPED_TRACE(name_of(kind));
    std::string path = root_with({{"file", "text\n"}}, "file", kind) + "/file";
    EXPECT_EQ(kernel_files::read_file(path), nullopt);
    if (kind != Untrusted::kOversized) {
      EXPECT_FALSE(kernel_files::find_line(path, [](std::string_view) { return true; }));
    }
  }
}

// The lines of a file handed over one by one up to the first that serves, which starts with
// "*" here. The longest line is handed over whole and a longer one is passed over, however the
// reads cut them.
TEST_F(KernelFiles, FindsTheFirstLineThatServes) {
  const std::string longest(kMostLineBytes, 'l');
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> handed;
    bool found;
  } const cases[] = {
      {"a line serves", "a\n*b\nc\n", {"a", "*b"}, true},
      {"none serves", "a\n\nb\n", {"a", "", "b"}, false},
      {"the last without a line feed", "a\n*b", {"a", "*b"}, true},
      {"an empty file", "", {}, false},
      {"the longest line",
       longest + "\n*" + longest.substr(1),
       {longest, "*" + longest.substr(1)},
       true},
      {"a longer line", "a\n" + longest + "l\n*b\n", {"a", "*b"}, true},
      {"a longer line last", "a\n" + longest + "ll", {"a"}, false},
      {"a line far longer", std::string(5 * kMostLineBytes, 'l') + "\n*b\n", {"*b"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = root_with({{"file", c.text}}) + "/file";
    std::vector<std::string> handed;
    bool found = kernel_files::find_line(path, [&handed](std::string_view line) {
      handed.emplace_back(line);
      return line.rfind('*', 0) == 0;
    });
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(handed, c.handed);
  }
}

// A file read a line at a time has no bound of its own, only its lines do.
TEST_F(KernelFiles, FindsALinePastTheBoundOfAWholeFile) {
  std::string text;
  while (text.size() <= kMostFileBytes) text += std::string(99, 'm') + "\n";
  std::string path = root_with({{"file", text + "*b\n"}}) + "/file";
  std::size_t lines = 0;
  EXPECT_TRUE(kernel_files::find_line(path, [&lines](std::string_view line) {
    ++lines;
    return line == "*b";
  }));
  EXPECT_EQ(lines, text.size() / 100 + 1);
}

// A file read a line at a time is read no further than its own bound: a line past it, behind
// a hole as large (a sparse file, as a file system holds one without its bytes), is not found.
TEST_F(KernelFiles, ReadsALinedFileNoFurtherThanItsBound) {
  std::string path = root_with({{"file", "a\n"}}) + "/file";
  std::filesystem::resize_file(path, kernel_files::kMostLinedFileBytes);
  std::ofstream(path, std::ios::binary | std::ios::app) << "\n*b\n";
  std::vector<std::string> handed;
  EXPECT_FALSE(kernel_files::find_line(path, [&handed](std::string_view line) {
    handed.emplace_back(line);
    return line == "*b";
  }));
  EXPECT_EQ(handed, std::vector<std::string>{"a"});
}

std::string kib(std::uint64_t bytes) { return std::to_string(bytes / 1024) + " kB"; }

// A hybrid system: a v1 memory cgroup, and v2 cgroups of which the process's own has no
// limit and its parent the one given.
Files hybrid_system(std::uint64_t available, std::uint64_t v1_limit,
                    std::uint64_t v2_parent_limit) {
  return {
      {"proc/meminfo",
       "MemTotal: 16777216 kB\nMemAvailable: " + kib(available) + "\nSwapFree: 0 kB\n"},
      {"proc/self/cgroup", "4:memory:/jobs/7\n0::/batch/job-7\n"},
      {"proc/self/mountinfo",
       "36 32 0:33 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
       "42 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
      {"sys/fs/cgroup/memory/jobs/7/memory.limit_in_bytes", std::to_string(v1_limit) + "\n"},
      {"sys/fs/cgroup/memory/jobs/7/memory.usage_in_bytes", "0\n"},
      {"sys/fs/cgroup/unified/batch/job-7/memory.max", "max\n"},
      {"sys/fs/cgroup/unified/batch/memory.max", std::to_string(v2_parent_limit) + "\n"},
      {"sys/fs/cgroup/unified/batch/memory.current", std::to_string(150 * kMiB) + "\n"},
      {"sys/fs/cgroup/unified/batch/memory.stat", "inactive_file " + std::to_string(50 * kMiB)},
  };
}

using MemoryRoom = FixtureTree;

TEST_F(MemoryRoom, CgroupsAndMeminfoGiveTheTightestRoom) {
  Files files = hybrid_system(3000 * kMiB, 1024 * kMiB, 300 * kMiB);
  // The v2 parent: 300 MiB less a working set of 150 less 50 MiB.
  EXPECT_EQ(memory::memory_room(root_with(files) + "/", nullopt), 200 * kMiB);
  // Without cgroup files, meminfo alone.
  for (auto file = files.begin(); file != files.end();) {
    file = file->first.rfind("sys/", 0) == 0 ? files.erase(file) : std::next(file);
  }
  EXPECT_EQ(memory::memory_room(root_with(files), nullopt), 3000 * kMiB);
  // Without any file, no limit but what a pointer can address.
  EXPECT_EQ(memory::memory_room(root_with({}), nullopt), std::numeric_limits<std::size_t>::max());
}

// Each source, made the tightest in turn, is the room; so none can be left out. The values
// stay below 4 GiB, so that a 32-bit system's SIZE_MAX holds none of them back.
constexpr std::uint64_t kTight = 1024 * kMiB;
constexpr std::uint64_t kLoosePhysical = 3300 * kMiB;

TEST_F(MemoryRoom, EverySourceCanBeTheTightest) {
  const Files loose = hybrid_system(3200 * kMiB, 3100 * kMiB, 3150 * kMiB);
  struct Case {
    const char* tightest;
    Files files;
    std::optional<std::uint64_t> physical;
    std::uint64_t room;
  } const cases[] = {
      {"none: the v2 parent's 3150 MiB less its working set", loose, kLoosePhysical, 3050 * kMiB},
      {"physical memory", loose, kTight, kTight},
      {"meminfo", hybrid_system(kTight, 3100 * kMiB, 3150 * kMiB), kLoosePhysical, kTight},
      {"the v1 cgroup", hybrid_system(3200 * kMiB, kTight, 3150 * kMiB), kLoosePhysical, kTight},
      {"the v2 parent cgroup", hybrid_system(3200 * kMiB, 3100 * kMiB, kTight), kLoosePhysical,
       kTight - 100 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tightest);
    EXPECT_EQ(memory::memory_room(root_with(c.files), c.physical), c.room);
  }
}

// Each file that gives the tightest room, replaced by something that cannot be trusted, gives
// the room that its absence gives: never a hang, nor all of memory. The file's absence must
// change the room, or the case would show nothing.
TEST_F(MemoryRoom, AFileThatCannotBeTrustedIsAbsent) {
  struct Case {
    const char* path;
    Files files;  // where the file's source is the tightest
  } const cases[] = {
      {"proc/meminfo", hybrid_system(kTight, 3100 * kMiB, 3150 * kMiB)},
      {"proc/self/cgroup", hybrid_system(3200 * kMiB, kTight, 3150 * kMiB)},
      {"proc/self/mountinfo", hybrid_system(3200 * kMiB, 3100 * kMiB, kTight)},
      {"sys/fs/cgroup/memory/jobs/7/memory.limit_in_bytes",
       hybrid_system(3200 * kMiB, kTight, 3150 * kMiB)},
      {"sys/fs/cgroup/unified/batch/memory.max", hybrid_system(3200 * kMiB, 3100 * kMiB, kTight)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Files without = c.files;
    without.erase(c.path);
    std::uint64_t absent = memory::memory_room(root_with(without), kLoosePhysical);
    ASSERT_NE(absent, memory::memory_room(root_with(c.files), kLoosePhysical));
    for (Untrusted kind : kEveryUntrusted) {
      // mountinfo is read a line at a time, however large.
      if (kind == Untrusted::kOversized && c.path == std::string("proc/self/mountinfo")) continue;
      SCOPED_TRACE(name_of(kind));
      EXPECT_EQ(memory::memory_room(root_with(c.files, c.path, kind), kLoosePhysical), absent);
    }
  }
}

// mountinfo has a line for each mount, and a host may have thousands: the cgroup's mount still
// serves past the bound of a whole file, and past a line longer than any mount's.
TEST_F(MemoryRoom, FindsTheCgroupMountPastAnyNumberOfMounts) {
  Files files = hybrid_system(3200 * kMiB, 3100 * kMiB, kTight);
  std::string& mountinfo = files["proc/self/mountinfo"];
  std::string others = std::string(kMostLineBytes + 1, 'x') + "\n";
  for (int mount = 0; others.size() <= kMostFileBytes; ++mount) {
    others += std::to_string(mount) + " 1 0:99 / /run/pod/" + std::to_string(mount) +
              " rw - overlay overlay rw,lowerdir=/l\n";
  }
  mountinfo = others + mountinfo;
  EXPECT_EQ(memory::memory_room(root_with(files), kLoosePhysical), kTight - 100 * kMiB);
}

// The process's cgroup path as the kernel can write it, up to PATH_MAX, is walked up to the
// mount; one of 60,000 parts, which no cgroup can have, is not walked: the same as no cgroup
// file at all.
TEST_F(MemoryRoom, ACgroupPathLongerThanPathMaxIsAbsent) {
  auto cgroup_at = [](const std::string& path) {
    return Files{{"proc/meminfo", "MemAvailable: " + kib(3200 * kMiB) + "\nSwapFree: 0 kB\n"},
                 {"proc/self/cgroup", "0::" + path + "\n"},
                 {"proc/self/mountinfo", "30 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
                 {"sys/fs/cgroup/memory.max", std::to_string(kTight) + "\n"}};
  };
  std::string longest;
  while (longest.size() < memory::kMostPathBytes) longest += "/a";
  std::string deepest;
  for (int part = 0; part < 60000; ++part) deepest += "/a";
  EXPECT_EQ(memory::memory_room(root_with(cgroup_at(longest)), kLoosePhysical), kTight);
  Files absent = cgroup_at(deepest);
  absent.erase("proc/self/cgroup");
  EXPECT_EQ(memory::memory_room(root_with(cgroup_at(deepest)), kLoosePhysical), 3200 * kMiB);
  EXPECT_EQ(memory::memory_room(root_with(absent), kLoosePhysical), 3200 * kMiB);
}

using HugePageOffer = FixtureTree;

// The kernel's offer of huge pages read from its two files, each of which, missing or
// replaced by something that cannot be trusted, offers none.
TEST_F(HugePageOffer, ReadsTheKernelsFiles) {
  const std::string directory = "sys/kernel/mm/transparent_hugepage/";
  const Files offer = {{directory + "enabled", "always [madvise] never\n"},
                       {directory + "hpage_pmd_size", "2097152\n"}};
  EXPECT_EQ(storage::read_transparent_huge_page_bytes(root_with(offer) + "/", 4096), 2097152u);
  Files unusable = offer;
  unusable[directory + "hpage_pmd_size"] = "3000000\n";
  EXPECT_EQ(storage::read_transparent_huge_page_bytes(root_with(unusable), 4096), nullopt);
  Files never = offer;
  never[directory + "enabled"] = "always madvise [never]\n";
  EXPECT_EQ(storage::read_transparent_huge_page_bytes(root_with(never), 4096), nullopt);
  for (const auto& [path, text] : offer) {
    SCOPED_TRACE(path);
    Files without = offer;
    without.erase(path);
    EXPECT_EQ(storage::read_transparent_huge_page_bytes(root_with(without), 4096), nullopt);
    for (Untrusted kind : kEveryUntrusted) {
      SCOPED_TRACE(name_of(kind));
      EXPECT_EQ(storage::read_transparent_huge_page_bytes(root_with(offer, path, kind), 4096),
                nullopt);
    }
  }
}

using LastLevelCache = FixtureTree;

// The largest of the first processor's caches, each size in KiB as sysfs writes it; a size
// that does not read as one is passed over, and no cache, or none that reads, says nothing.
TEST_F(LastLevelCache, ReadsTheLargestOfTheFirstProcessorsCaches) {
  const std::string index = "sys/devices/system/cpu/cpu0/cache/index";
  auto caches = [&index](const std::vector<std::string>& sizes) {
    Files files;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      files[index + std::to_string(i) + "/size"] = sizes[i];
    }
    return files;
  };
  struct Case {
    const char* what;
    std::vector<std::string> sizes;
    std::optional<std::uint64_t> bytes;
  } const cases[] = {
      {"levels 1 to 3", {"48K\n", "32K\n", "1024K\n", "32768K\n"}, 32 * kMiB},
      {"the largest not last", {"512K\n", "16384K\n", "2048K\n"}, 16 * kMiB},
      {"sizes that are none", {"32M\n", "K\n", "\n", "0K\n", "-8K\n", "8K\n"}, 8192},
      {"a size past 64 bits", {"18014398509481984K\n"}, nullopt},
      {"4 GiB, and past it", {"4194304K\n", "4194305K\n"}, 4096 * kMiB},
      {"no caches", {}, nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(machine::read_last_level_cache_bytes(root_with(caches(c.sizes))), c.bytes);
  }
  const Files two = caches({"48K\n", "32768K\n"});
  for (Untrusted kind : kEveryUntrusted) {
    SCOPED_TRACE(name_of(kind));
    EXPECT_EQ(machine::read_last_level_cache_bytes(root_with(two, index + "1/size", kind)), 49152u);
  }
}

}  // namespace
