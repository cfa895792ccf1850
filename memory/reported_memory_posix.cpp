// SPDX-License-Identifier: MIT
// What Linux reports of the memory still available, read from its files under a root
// directory.
#include <algorithm>
#include <limits>

#include "kernel_files/reader.hpp"
#include "memory/reported_memory.hpp"

namespace memory {

// Starts from SIZE_MAX and only ever lowers it, so the sources may come in any order: with 8 GiB
// physical, 3 GiB from meminfo and 1 GiB left in a cgroup, the result is 1 GiB.
std::uint64_t memory_room(const std::string& root, std::optional<std::uint64_t> physical) {
  using kernel_files::read_file;
  std::string base = kernel_files::under_root(root);
  std::uint64_t least = std::numeric_limits<std::size_t>::max();
  auto take = [&least](std::optional<std::uint64_t> room) {
    if (room) least = std::min(least, *room);
  };

  take(physical);
  if (auto meminfo = read_file(base + "/proc/meminfo")) take(meminfo_room(*meminfo));

  std::optional<std::string> own = read_file(base + "/proc/self/cgroup");
  if (!own) return least;
  for (const MemoryCgroup& cgroup : memory_cgroups(*own)) {
    std::optional<CgroupMount> mount;
    // Each line tried overwrites `mount`, so the search has to end at the first match; a further
    // line would reset it to nothing.
    kernel_files::find_line(base + "/proc/self/mountinfo", [&](std::string_view line) {
      mount = cgroup_mount(line, cgroup.version);
      return mount.has_value();
    });
    if (!mount) continue;
    bool v2 = cgroup.version == 2;
    // Ancestors count because a parent's limit binds its children too: a cgroup at "max" under one
    // with 512 MiB left yields 512 MiB.
    visit_cgroup_directories(*mount, cgroup.path, [&](std::string_view directory) {
      std::string files = base + std::string(directory) + "/memory.";
      take(cgroup_room(cgroup.version, {read_file(files + (v2 ? "max" : "limit_in_bytes")),
                                        read_file(files + (v2 ? "current" : "usage_in_bytes")),
                                        read_file(files + "stat")}));
    });
  }
  return least;
}

}  // namespace memory
