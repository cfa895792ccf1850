// SPDX-License-Identifier: MIT
// The one reader of the kernel's files (/proc, /sys and the cgroup tree), which treats them as
// input like any other: only a regular file is read, and only up to a bound that every real
// one fits in. A file that cannot be trusted is read as missing, never waited on or held
// whole. POSIX systems only: Windows has no such files, and one source file defines these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kernel_files {

// The most that a file read whole may hold. The kernel's files that the program reads whole
// (meminfo, a process's cgroups, a cgroup's memory files, the huge pages' settings) hold a few
// kilobytes at most.
inline constexpr std::size_t kMostFileBytes = std::size_t{1} << 20;
// The longest line of a file read a line at a time, line feed aside. A line of mountinfo holds
// a few paths and options.
inline constexpr std::size_t kMostLineBytes = std::size_t{64} * 1024;
// The most of a file read a line at a time that is read: mountinfo has a line for each mount,
// and the kernel allows 100,000 of them by default (fs.mount-max), each a few hundred bytes.
inline constexpr std::uint64_t kMostLinedFileBytes = std::uint64_t{64} * 1024 * 1024;

// Where the system's files lie under the root directory `root` ("/" for the system's own):
// `root` without its trailing slashes, to which a path from the system's "/" is appended.
std::string under_root(std::string_view root);

// The text of the file at `path`, read to its end: the size that fstat(2) gives is 0 for
// /proc's files and 4096 for /sys's. Nothing where the file is missing, is no regular file
// (a device, a FIFO, a folder), holds more than kMostFileBytes, or fails to read.
std::optional<std::string> read_file(const std::string& path);

// Hands each line of the file at `path` to `serves`, without its line feed, until `serves`
// returns true or the file ends, and returns whether a line served. A line longer than
// kMostLineBytes is passed over whole, and nothing past kMostLinedFileBytes is read. A file that
// is missing or no regular file has no lines, and one that fails to read ends there.
bool find_line(const std::string& path, const std::function<bool(std::string_view)>& serves);

}  // namespace kernel_files
