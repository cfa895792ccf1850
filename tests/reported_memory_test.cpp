// SPDX-License-Identifier: MIT
// What Linux reports of the memory still available, as text: /proc/meminfo, the process's
// memory cgroups and where they are mounted, and each cgroup's room.
#include "memory/reported_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using memory::CgroupFiles;
using memory::CgroupMount;
using memory::MemoryCgroup;
using std::nullopt;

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
  // A hybrid system's lines, then a container's and a unified one's.
  const char* root = "22 1 254:0 / / rw,relatime - ext4 /dev/vda rw";
  const char* tmpfs = "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755";
  const char* cpu = "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu";
  const char* memory = "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory";
  const char* unified = "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw";
  const char* container =
      "1021 1019 0:31 /docker/4f1e /sys/fs/cgroup/memory ro,nosuid,nodev,noexec,relatime "
      "shared:13 master:17 - cgroup cgroup rw,memory";
  const char* systemd =
      "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
      "rw,nsdelegate,memory_recursiveprot";
  const char* escaped = "50 23 0:40 /my\\040jobs /mnt/cgroup\\040two rw - cgroup2 none rw";
  // An escape at the very end of a field; a backslash of its own (\134); and backslashes that
  // three octal digits do not follow, which stay as they are, among them one that a character
  // other than a digit follows before two octal digits.
  const char* ends_escaped = "50 23 0:40 /jobs\\134 /mnt/cgroup\\040 rw - cgroup2 none rw";
  const char* not_escapes = "50 23 0:40 /a\\04x\\8\\ /mnt/b\\x12\\07 rw - cgroup2 none rw";
  struct Case {
    const char* line;
    int version;
    std::optional<CgroupMount> mount;
  } const cases[] = {
      {root, 1, nullopt},
      {root, 2, nullopt},
      {tmpfs, 2, nullopt},
      {cpu, 1, nullopt},
      {memory, 1, CgroupMount{"/", "/sys/fs/cgroup/memory"}},
      {memory, 2, nullopt},
      {unified, 2, CgroupMount{"/", "/sys/fs/cgroup/unified"}},
      {unified, 1, nullopt},
      {container, 1, CgroupMount{"/docker/4f1e", "/sys/fs/cgroup/memory"}},
      {container, 2, nullopt},
      {systemd, 2, CgroupMount{"/", "/sys/fs/cgroup"}},
      {systemd, 1, nullopt},
      {escaped, 2, CgroupMount{"/my jobs", "/mnt/cgroup two"}},
      {ends_escaped, 2, CgroupMount{"/jobs\\", "/mnt/cgroup "}},
      {not_escapes, 2, CgroupMount{"/a\\04x\\8\\", "/mnt/b\\x12\\07"}},
      // Lines cut short or with no separator are passed over.
      {"36 32 0:33 / /sys/fs/cgroup/memory - cgroup", 1, nullopt},
      {"36 32 0:33 / - cgroup cgroup rw,memory", 1, nullopt},
      {"", 2, nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.line << " (v" << c.version << ")");
    EXPECT_EQ(memory::cgroup_mount(c.line, c.version), c.mount);
  }
}

// The directories visit_cgroup_directories() hands over, in order.
std::vector<std::string> cgroup_directories(const CgroupMount& mount, std::string_view path) {
  std::vector<std::string> directories;
  memory::visit_cgroup_directories(mount, path, [&directories](std::string_view directory) {
    directories.emplace_back(directory);
  });
  return directories;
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
      {host, "/a/b/", {"/sys/fs/cgroup/a/b", "/sys/fs/cgroup/a", "/sys/fs/cgroup"}},
      {host, "/", {"/sys/fs/cgroup"}},
      {{"/", "/"}, "/a", {"//a", "/"}},
      {container, "/docker/4f1e", {"/sys/fs/cgroup/memory"}},
      {container, "/docker/4f1e/job", {"/sys/fs/cgroup/memory/job", "/sys/fs/cgroup/memory"}},
      // Outside what the mount shows: nothing to read.
      {container, "/docker/4f1e2", {}},
      {container, "/", {}},
      // Outside the process's cgroup namespace, as the kernel writes it: not under the mount.
      {host, "/../b", {}},
      {{"/../../..", "/sys/fs/cgroup"}, "/../b", {}},
      {host, "/a/./b", {}},
      {host, "/a/..", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(cgroup_directories(c.mount, c.path), c.directories);
  }
}

// A path of PATH_MAX bytes is walked, every one of its parts; one byte more, which no cgroup
// can have, is not walked at all.
TEST(ReportedMemory, CgroupPathsUpToPathMax) {
  const CgroupMount host{"/", "/sys/fs/cgroup"};
  std::string longest;
  while (longest.size() < memory::kMostPathBytes) longest += "/a";
  ASSERT_EQ(longest.size(), memory::kMostPathBytes);
  std::vector<std::string> directories = cgroup_directories(host, longest);
  ASSERT_EQ(directories.size(), memory::kMostPathBytes / 2 + 1);
  EXPECT_EQ(directories.front(), host.mount_point + longest);
  EXPECT_EQ(directories[1], host.mount_point + longest.substr(0, longest.size() - 2));
  EXPECT_EQ(directories.back(), host.mount_point);
  EXPECT_EQ(cgroup_directories(host, longest + "b"), std::vector<std::string>{});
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

}  // namespace
