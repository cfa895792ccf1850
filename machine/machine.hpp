// SPDX-License-Identifier: MIT
// What the program takes from the machine it runs on, read once at its edge and handed down,
// so that the code that decides takes it as a parameter and a test can hand it a machine of its
// own. One source file per system reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "storage/arena.hpp"

namespace machine {

struct Machine {
  // The step the system maps memory in, its huge pages, and the clock and page operations that
  // fault the matrix's storage in.
  storage::Pages pages;
  // The last-level cache's bytes, which the fill weighs a matrix's cells against.
  std::uint64_t last_level_cache_bytes;
  // The most memory the program can count on, in bytes, asked for where a matrix is large
  // enough to need it: the asking reads several files.
  std::function<std::uint64_t()> memory_limit;
  // Readies standard output for a report of this many bytes, and returns the size of the blocks
  // to send it in. It may change what a pipe holds, which its reader shares: only the program's
  // entry calls it.
  std::function<std::size_t(std::uint64_t)> ready_output;
};

// The machine that the process runs on, read at the first call.
const Machine& process_machine();

// What process_machine() reads of the system, one source file per system: the step the system
// maps memory in; the size of the huge pages the kernel would back this process's marked
// memory with, as its files say, 0 where it offers none (switched off, or disabled for this
// process); the size of the last-level cache, or kAssumedCacheBytes where the system does not
// say; and the most that a matrix's storage may take now, in bytes, of all that the system says
// the process may still take.
std::uint64_t mapping_step();
std::uint64_t huge_page_bytes(std::uint64_t mapping_step);
std::uint64_t last_level_cache_bytes();
std::uint64_t memory_limit();

// The last-level cache assumed where the system does not say: a common size today.
inline constexpr std::uint64_t kAssumedCacheBytes = std::uint64_t{32} * 1024 * 1024;

// POSIX systems: the largest of the caches that Linux lists for the first processor under
// `root` (sys/devices/system/cpu/cpu0/cache/index*/size, as "32768K"), in bytes; nothing where
// none reads as a size.
std::optional<std::uint64_t> read_last_level_cache_bytes(const std::string& root);

}  // namespace machine
