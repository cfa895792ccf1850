// SPDX-License-Identifier: MIT
// What the program takes from the machine it runs on, read once at its edge and handed down,
// so that the code that decides takes it as a parameter and a test can hand it a machine of its
// own. One source file per system reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "storage/arena.hpp"

namespace machine {

struct Machine {
  // The step the system maps memory in, its huge pages, and the clock and page operations that
  // fault the matrix's storage in.
  storage::Pages pages;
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
// process); and the most that a matrix's storage may take now, in bytes, of all that the system
// says the process may still take.
std::uint64_t mapping_step();
std::uint64_t huge_page_bytes(std::uint64_t mapping_step);
std::uint64_t memory_limit();

}  // namespace machine
