// SPDX-License-Identifier: MIT
// Parsing /proc/meminfo, /proc/self/cgroup, /proc/self/mountinfo and the cgroup memory files.
#include "memory/reported_memory.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace memory {
namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The lines of `text`, without their line feeds.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// The fields of `line` between runs of spaces or tabs.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while ((start = line.find_first_not_of(" \t", start)) != std::string_view::npos) {
    std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    fields.push_back(line.substr(start, end - start));
    start = end;
  }
  return fields;
}

// A whole field of decimal digits that fits 64 bits; nothing for anything else.
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// The number on the one line of a cgroup file.
std::optional<std::uint64_t> file_number(std::string_view text) {
  std::vector<std::string_view> fields = fields_of(text.substr(0, text.find('\n')));
  return fields.size() == 1 ? number(fields[0]) : std::nullopt;
}

// The value of the line "`key` value", as memory.stat has them.
std::optional<std::uint64_t> stat_value(std::string_view stat, std::string_view key) {
  for (std::string_view line : lines_of(stat)) {
    std::vector<std::string_view> fields = fields_of(line);
    if (fields.size() == 2 && fields[0] == key) return number(fields[1]);
  }
  return std::nullopt;
}

// The value in bytes of the line "`key`:   value kB", as /proc/meminfo has them.
std::optional<std::uint64_t> kib_line_bytes(std::string_view text, std::string_view key) {
  for (std::string_view line : lines_of(text)) {
    std::vector<std::string_view> fields = fields_of(line);
    if (fields.size() != 3 || fields[0].substr(0, fields[0].size() - 1) != key ||
        fields[0].back() != ':' || fields[2] != "kB") {
      continue;
    }
    std::optional<std::uint64_t> kib = number(fields[1]);
    if (!kib || *kib > kNoLimit / 1024) return std::nullopt;
    return *kib * 1024;
  }
  return std::nullopt;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Undoes mountinfo's escapes of spaces, tabs, line feeds and backslashes: "\040" is a space.
std::string unescape(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool octal = text[i] == '\\' && i + 3 < text.size() && is_octal(text[i + 1]) &&
                 is_octal(text[i + 2]) && is_octal(text[i + 3]);
    if (octal) {
      plain += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                 (text[i + 3] - '0'));
      i += 3;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

bool has_item(std::string_view list, std::string_view item) {
  while (!list.empty()) {
    std::size_t end = std::min(list.find(','), list.size());
    if (list.substr(0, end) == item) return true;
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return false;
}

// Whether a part of `path` is "." or "..": the kernel writes one ("/../b") where the cgroup lies
// outside the process's cgroup namespace, which no directory under the mount shows.
bool has_dot_part(std::string_view path) {
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = std::min(path.find('/', start), path.size());
    std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::uint64_t> meminfo_room(std::string_view meminfo) {
  std::optional<std::uint64_t> available = kib_line_bytes(meminfo, "MemAvailable");
  std::optional<std::uint64_t> swap_free = kib_line_bytes(meminfo, "SwapFree");
  if (!available || !swap_free) return std::nullopt;
  return *available > kNoLimit - *swap_free ? kNoLimit : *available + *swap_free;
}

std::vector<MemoryCgroup> memory_cgroups(std::string_view proc_self_cgroup) {
  std::vector<MemoryCgroup> v1;
  std::vector<MemoryCgroup> v2;
  for (std::string_view line : lines_of(proc_self_cgroup)) {
    // "hierarchy-ID:controller-list:cgroup-path"; the path itself may hold colons.
    std::size_t first = line.find(':');
    std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    std::string_view id = line.substr(0, first);
    std::string_view controllers = line.substr(first + 1, second - first - 1);
    std::string path(line.substr(second + 1));
    if (path.empty() || path[0] != '/') continue;
    if (id == "0" && controllers.empty()) {
      if (v2.empty()) v2.push_back({2, path});
    } else if (has_item(controllers, "memory")) {
      if (v1.empty()) v1.push_back({1, path});
    }
  }
  v1.insert(v1.end(), v2.begin(), v2.end());
  return v1;
}

std::optional<CgroupMount> cgroup_mount(std::string_view line, int version) {
  // "id parent major:minor root mount-point options [optional...] - type source super-options"
  std::vector<std::string_view> fields = fields_of(line);
  auto separator = std::find(fields.begin(), fields.end(), "-");
  if (separator - fields.begin() < 6 || fields.end() - separator < 4) return std::nullopt;
  std::string_view type = separator[1];
  std::string_view super_options = separator[3];
  bool wanted =
      version == 2 ? type == "cgroup2" : type == "cgroup" && has_item(super_options, "memory");
  if (!wanted) return std::nullopt;
  return CgroupMount{unescape(fields[3]), unescape(fields[4])};
}

void visit_cgroup_directories(const CgroupMount& mount, std::string_view path,
                              const std::function<void(std::string_view)>& visit) {
  if (path.size() > kMostPathBytes || has_dot_part(path) || has_dot_part(mount.root)) return;
  // The part of `path` below the mount's root, which must be the root or a directory in it.
  std::string_view root = mount.root == "/" ? "" : std::string_view(mount.root);
  if (path.substr(0, root.size()) != root) return;
  std::string_view below = path.substr(root.size());
  if (!below.empty() && below[0] != '/') return;
  while (below.size() > 1 && below.back() == '/') below.remove_suffix(1);
  if (below == "/") below = "";

  std::string directory = mount.mount_point + std::string(below);
  while (true) {
    visit(directory);
    if (directory.size() == mount.mount_point.size()) return;
    directory.resize(directory.rfind('/'));
  }
}

std::optional<std::uint64_t> cgroup_room(int version, const CgroupFiles& files) {
  if (!files.limit) return std::nullopt;
  std::optional<std::uint64_t> limit = file_number(*files.limit);
  if (!limit) return std::nullopt;  // v2's "max" among them
  std::optional<std::uint64_t> usage = files.usage ? file_number(*files.usage) : std::nullopt;
  if (!usage) return limit;
  std::optional<std::uint64_t> inactive =
      files.stat ? stat_value(*files.stat, version == 2 ? "inactive_file" : "total_inactive_file")
                 : std::nullopt;
  std::uint64_t working_set = *usage - std::min(*usage, inactive.value_or(0));
  return *limit - std::min(*limit, working_set);
}

}  // namespace memory
