// SPDX-License-Identifier: MIT
// What Linux reports of the memory still available: /proc/meminfo, the process's memory
// cgroups and where they are mounted, each cgroup's room, and all of them read from a tree.
#include "memory/reported_memory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>

namespace {

using memory::CgroupFiles;
using memory::CgroupMount;
using memory::MemoryCgroup;
using std::nullopt;

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

TEST(ReportedMemory, MeminfoRoomIsAvailablePlusSwapFree) {
  const std::string head =
      "MemTotal:       24680644 kB\n"
      "MemFree:        23012340 kB\n";
  const std::string tail =
      "Buffers:           43120 kB\n"
      "SwapTotal:       2097148 kB\n";
  struct Case {
    std::string meminfo;
    std::optional<std::uint64_t> room;
  } const cases[] = {
      {head + "MemAvailable:   24170700 kB\n" + tail + "SwapFree:        2097148 kB\n",
       (24170700ull + 2097148ull) * 1024},
      {head + "MemAvailable:    9961472 kB\n" + tail + "SwapFree:              0 kB\n",
       9961472ull * 1024},
      // Kernels before 3.14 have no MemAvailable; a system without swap support still
      // writes SwapFree, so neither line missing counts as zero.
      {head + tail + "SwapFree:        2097148 kB\n", nullopt},
      {head + "MemAvailable:   24170700 kB\n" + tail, nullopt},
      {"MemAvailable:   12x4 kB\nSwapFree: 0 kB\n", nullopt},
      {"MemAvailable:   1234\nSwapFree: 0 kB\n", nullopt},
      {"MemAvailable:\nSwapFree: 0 kB\n", nullopt},
      {"MemAvailableSoon: 5 kB\nSwapFree: 0 kB\n", nullopt},
      {"", nullopt},
      {"\x7f\x45\x4c\x46 garbage\n\n:::\n", nullopt},
      // Too large for 64 bits, as a number or once in bytes, is no answer; a sum too large
      // saturates.
      {"MemAvailable: 99999999999999999999 kB\nSwapFree: 0 kB\n", nullopt},
      {"MemAvailable: 18014398509481984 kB\nSwapFree: 0 kB\n", nullopt},
      {"MemAvailable: 18014398509481983 kB\nSwapFree: 18014398509481983 kB\n", UINT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meminfo);
    EXPECT_EQ(memory::meminfo_room(c.meminfo), c.room);
  }
}

TEST(ReportedMemory, MemoryCgroupsOfTheProcess) {
  struct Case {
    const char* proc_self_cgroup;
    std::vector<MemoryCgroup> cgroups;
  } const cases[] = {
      // cgroup v2 only, as systemd sets it up.
      {"0::/user.slice/user-1000.slice/session-2.scope\n",
       {{2, "/user.slice/user-1000.slice/session-2.scope"}}},
      // v1 inside a container: memory has a line of its own.
      {"12:pids:/docker/4f1e\n11:memory:/docker/4f1e\n10:cpu,cpuacct:/docker/4f1e\n",
       {{1, "/docker/4f1e"}}},
      // Hybrid: v1 controllers and the v2 hierarchy side by side.
      {"9:name=systemd:/\n4:memory:/process_api/8c25\n1:cpu:/\n0::/\n",
       {{1, "/process_api/8c25"}, {2, "/"}}},
      {"5:cpuset,memory:/batch\n", {{1, "/batch"}}},
      {"3:memoryless:/x\n2:memory.foo:/y\n", {}},
      {"4:memory:/odd:path\n", {{1, "/odd:path"}}},
      {"nonsense\n0:\n4:memory:relative\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proc_self_cgroup);
    EXPECT_EQ(memory::memory_cgroups(c.proc_self_cgroup), c.cgroups);
  }
}

TEST(ReportedMemory, WhereEachHierarchyIsMounted) {
  const std::string hybrid =
      "22 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
      "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
      "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
  const std::string container =
      "1012 1003 0:52 / / rw,relatime master:120 - overlay overlay rw,lowerdir=/l\n"
      "1021 1019 0:31 /docker/4f1e /sys/fs/cgroup/memory ro,nosuid,nodev,noexec,relatime "
      "shared:13 master:17 - cgroup cgroup rw,memory\n";
  const std::string unified =
      "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
      "rw,nsdelegate,memory_recursiveprot\n";
  const std::string escaped = "50 23 0:40 /my\\040jobs /mnt/cgroup\\040two rw - cgroup2 none rw\n";
  // An escape at the very end of a field; a backslash of its own (\134); and backslashes that
  // three octal digits do not follow, which stay as they are, among them one that a character
  // other than a digit follows before two octal digits.
  const std::string ends_escaped = "50 23 0:40 /jobs\\134 /mnt/cgroup\\040 rw - cgroup2 none rw\n";
  const std::string not_escapes = "50 23 0:40 /a\\04x\\8\\ /mnt/b\\x12\\07 rw - cgroup2 none rw\n";
  struct Case {
    std::string mountinfo;
    int version;
    std::optional<CgroupMount> mount;
  } const cases[] = {
      {hybrid, 1, CgroupMount{"/", "/sys/fs/cgroup/memory"}},
      {hybrid, 2, CgroupMount{"/", "/sys/fs/cgroup/unified"}},
      {container, 1, CgroupMount{"/docker/4f1e", "/sys/fs/cgroup/memory"}},
      {container, 2, nullopt},
      {unified, 2, CgroupMount{"/", "/sys/fs/cgroup"}},
      {unified, 1, nullopt},
      {escaped, 2, CgroupMount{"/my jobs", "/mnt/cgroup two"}},
      {ends_escaped, 2, CgroupMount{"/jobs\\", "/mnt/cgroup "}},
      {not_escapes, 2, CgroupMount{"/a\\04x\\8\\", "/mnt/b\\x12\\07"}},
      // Lines cut short or with no separator are passed over.
      {"36 32 0:33 / /sys/fs/cgroup/memory - cgroup\n36 32 0:33 / - cgroup cgroup rw,memory\n", 1,
       nullopt},
      {"", 2, nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mountinfo);
    EXPECT_EQ(memory::cgroup_mount(c.mountinfo, c.version), c.mount);
  }
}

TEST(ReportedMemory, CgroupDirectoriesUpToTheMount) {
  const CgroupMount host{"/", "/sys/fs/cgroup"};
  const CgroupMount container{"/docker/4f1e", "/sys/fs/cgroup/memory"};
  struct Case {
    CgroupMount mount;
    const char* path;
    std::vector<std::string> directories;
  } const cases[] = {
      {host, "/a/b", {"/sys/fs/cgroup/a/b", "/sys/fs/cgroup/a", "/sys/fs/cgroup"}},
      {host, "/", {"/sys/fs/cgroup"}},
      {container, "/docker/4f1e", {"/sys/fs/cgroup/memory"}},
      {container, "/docker/4f1e/job", {"/sys/fs/cgroup/memory/job", "/sys/fs/cgroup/memory"}},
      // Outside what the mount shows: nothing to read.
      {container, "/docker/4f1e2", {}},
      {container, "/", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(memory::cgroup_directories(c.mount, c.path), c.directories);
  }
}

TEST(ReportedMemory, CgroupRoomIsTheLimitLessTheWorkingSet) {
  const std::string v2_stat = "anon 52428800\nfile 104857600\ninactive_file 73400320\n";
  const std::string v1_stat = "cache 4096\ninactive_file 999\ntotal_inactive_file 73400320\n";
  struct Case {
    const char* what;
    int version;
    CgroupFiles files;
    std::optional<std::uint64_t> room;
  } const cases[] = {
      {"page cache counts as free",
       2,
       {"268435456\n", "157286400\n", v2_stat},
       268435456ull - (157286400ull - 73400320ull)},
      {"no limit", 2, {"max\n", "157286400\n", v2_stat}, nullopt},
      {"usage above the limit", 2, {"104857600\n", "209715200\n", "anon 1\n"}, 0},
      {"working set at the limit", 2, {"100\n", "150\n", "inactive_file 50\n"}, 0},
      {"no inactive_file line", 2, {"1000\n", "300\n", "anon 300\n"}, 700},
      {"no stat file", 2, {"1000\n", "300\n", nullopt}, 700},
      {"more page cache than usage", 2, {"1000\n", "300\n", "inactive_file 400\n"}, 1000},
      {"no usage", 2, {"1000\n", nullopt, v2_stat}, 1000},
      {"usage unreadable", 2, {"1000\n", "lots\n", v2_stat}, 1000},
      {"no limit file", 2, {nullopt, "300\n", v2_stat}, nullopt},
      {"limit garbage", 2, {"12abc\n", "300\n", v2_stat}, nullopt},
      {"limit empty", 2, {"", "300\n", v2_stat}, nullopt},
      {"limit beyond 64 bits", 2, {"99999999999999999999\n", "300\n", v2_stat}, nullopt},
      {"v1 counts total_inactive_file",
       1,
       {"268435456\n", "157286400\n", v1_stat},
       268435456ull - (157286400ull - 73400320ull)},
      {"v1 unlimited is a huge number",
       1,
       {"9223372036854771712\n", "104857600\n", v1_stat},
       9223372036854771712ull - (104857600ull - 73400320ull)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(memory::cgroup_room(c.version, c.files), c.room);
  }
}

// Files under a root directory, each path with its text.
using Files = std::map<std::string, std::string>;

// Temporary directories that stand for the system's root, each holding the files that
// memory_room() reads.
class FixtureTree : public testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(base_); }

  // A new root holding `files`, each path under it with its text.
  std::string root_with(const Files& files) {
    std::filesystem::path root = base_ / std::to_string(roots_++);
    for (const auto& [path, text] : files) {
      std::filesystem::path file = root / path;
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << text;
    }
    std::filesystem::create_directories(root);
    return root.string();
  }

  std::filesystem::path base_ = std::filesystem::temp_directory_path() /
                                ("matrix-report-memory-" + std::to_string(std::random_device()()));
  int roots_ = 0;
};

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

TEST_F(FixtureTree, CgroupsAndMeminfoGiveTheTightestRoom) {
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
TEST_F(FixtureTree, EverySourceCanBeTheTightest) {
  constexpr std::uint64_t kTight = 1024 * kMiB;
  constexpr std::uint64_t kLoosePhysical = 3300 * kMiB;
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

}  // namespace
