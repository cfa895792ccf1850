// SPDX-License-Identifier: MIT
// What Linux reports of the memory a process may still take: the kernel's estimate in
// /proc/meminfo and what is left in each memory cgroup the process belongs to. Under those a
// mapping succeeds and a later fault kills the process, so they are checked ahead. The
// address-space and data limits and a 32-bit address space are not: the storage is mapped
// before any of it is touched, and a mapping that finds no room refuses the matrix as early.
// Pure functions parse the files' text; on POSIX systems, one function reads them under a root
// directory, through kernel_files/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace memory {

// MemAvailable plus SwapFree, in bytes, from the text of /proc/meminfo: the kernel's own
// estimate of what can be had without killing anything. Nothing where either line is
// missing or malformed.
std::optional<std::uint64_t> meminfo_room(std::string_view meminfo);

// A cgroup hierarchy that can hold a memory limit, and the process's cgroup in it.
struct MemoryCgroup {
  int version;       // 1 or 2
  std::string path;  // from the hierarchy's root, as in "/user.slice/session-2.scope"
  bool operator==(const MemoryCgroup&) const = default;
};

// From the text of /proc/self/cgroup: the v1 line whose controllers include "memory" and the
// v2 line ("0::..."), whichever are there, in that order.
std::vector<MemoryCgroup> memory_cgroups(std::string_view proc_self_cgroup);

// Where a hierarchy is mounted: the cgroup seen at the mount point (its root, "/" unless the
// mount shows only part of the hierarchy, as inside a container) and the mount point.
struct CgroupMount {
  std::string root;
  std::string mount_point;
  bool operator==(const CgroupMount&) const = default;
};

// From one line of /proc/self/mountinfo: the mount it describes, where it is of the v1
// hierarchy with the memory controller (version 1) or of the v2 hierarchy (version 2); nothing
// otherwise. The file has a line for each mount, and the first of the hierarchy serves.
std::optional<CgroupMount> cgroup_mount(std::string_view line, int version);

// The longest cgroup path that is walked: Linux's PATH_MAX, which no real path exceeds.
inline constexpr std::size_t kMostPathBytes = 4096;

// Hands `visit` the directory of the cgroup at `path` and of each of its ancestors that the
// mount shows, innermost first, ending at the mount point: one path cut back a part at a time,
// in time and memory linear in its length. Nothing where `path` lies outside the mount, is
// longer than kMostPathBytes, or it or the mount's root has a part "." or "..".
void visit_cgroup_directories(const CgroupMount& mount, std::string_view path,
                              const std::function<void(std::string_view)>& visit);

// The text of one cgroup's memory files, each nothing where it could not be read: the limit
// (v2 memory.max, v1 memory.limit_in_bytes), the usage (memory.current,
// memory.usage_in_bytes) and memory.stat.
struct CgroupFiles {
  std::optional<std::string> limit;
  std::optional<std::string> usage;
  std::optional<std::string> stat;
};

// What is left in one cgroup: its limit less its working set, which is its usage less the
// page cache the kernel can drop at once (inactive_file in v2's memory.stat,
// total_inactive_file in v1's), as the kubelet counts it; without that line the usage itself,
// and without a usable usage the limit alone. A working set above the limit leaves 0.
// Nothing where the limit is "max", missing or malformed.
std::optional<std::uint64_t> cgroup_room(int version, const CgroupFiles& files);

// The most that a matrix's storage may take, in bytes: the least of the machine's `physical`
// memory (nothing where it is not known), meminfo_room, the room of every cgroup from the
// process's own up to each hierarchy's mount, and SIZE_MAX. The files are read under `root`
// ("/" for this system) as kernel_files/ reads them; each that cannot be read, or cannot be
// trusted, gives no limit. POSIX systems only.
std::uint64_t memory_room(const std::string& root, std::optional<std::uint64_t> physical);

}  // namespace memory
