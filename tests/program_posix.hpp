// SPDX-License-Identifier: MIT
// Running the built program on POSIX systems, with what only they have: limits, signals,
// pipes, and descriptors other than files for its standard input and output.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/program.hpp"

namespace program {

struct Options {
  const char* program = nullptr;      // what to run, where not the program (built::kProgram)
  bool for_this_machine = false;      // a program built for this machine: no emulator
  const char* stdin_path = nullptr;   // a file or directory to read standard input from
  const char* stdout_path = nullptr;  // a file to write standard output to
  int stdout_socket = 0;  // SOCK_SEQPACKET or SOCK_DGRAM: a Unix socket pair, read to its end
  int send_buffer = 0;    // where not 0, the send buffer set on the program's end of it
  bool stdout_to_closed_pipe = false;  // a pipe whose reading end is already closed
  bool count_output = false;           // a pipe read to its end and counted
  bool hash_output = false;            // and hashed too
  bool ignore_sigpipe = false;
  bool ignore_sigxfsz = false;
  const char* preload = nullptr;         // a shared object for the system's loader to load first
  std::vector<std::string> environment;  // NAME=VALUE, added to the program's environment
  bool legacy_layout = false;            // memory mapped from the bottom up (setarch -L)
  rlim_t address_space = RLIM_INFINITY;
  rlim_t data = RLIM_INFINITY;
  rlim_t file_size = RLIM_INFINITY;
  bool thp_disabled = false;  // transparent huge pages disabled for the process (Linux)
};

Outcome run(const std::string& input, const Options& options);

// Replaces this process with the program built here at `path`, given `arguments` after its
// name and `environment`, through the emulator where this machine needs one to run it, unless
// `for_this_machine` says the program was built for this machine. Returns only where that fails.
void exec_built(const char* path, const std::vector<const char*>& arguments,
                char* const* environment, bool for_this_machine = false);

// Why a limit on memory set for the program would not hold, or nothing where it would: the
// address sanitizer reserves far more address space than such a limit allows, hard limits
// inherited below 1 GiB cannot be raised to the limits the tests set, and qemu-user accepts a
// program's limits on its address space and data but does not apply them.
std::optional<std::string> why_memory_limits_fail();

// The value of the line "`key`:  N kB" in the file at `path`, in bytes, as /proc/meminfo and
// /proc/self/status have them; nothing where the file has no such line or it holds no number.
std::optional<std::uint64_t> kib_line_bytes(const char* path, std::string_view key);

// Whether the program built here is linked statically: its ELF file names no interpreter
// (PT_INTERP), so that no loader starts it.
bool linked_statically();

// Why a library preloaded into the program would not be loaded into it, or nothing where it
// would: an emulator would load it into itself, and a program linked statically has no loader
// to read LD_PRELOAD.
std::optional<std::string> why_preload_fails();

// The state of process `pid` as Linux shows it in /proc/PID/stat: 'R' running or ready to,
// 'S' asleep in a wait that a signal would end (as in poll(2)), 'Z' ended; nothing where the
// system does not show it.
std::optional<char> process_state(pid_t pid);

// Waits until process `pid` is asleep (state 'S'), and returns true then; false where it ends
// first, or has not fallen asleep within a minute. A test that must know that a program
// waits, rather than tries again at once or gives up, looks for this before it gives the
// program what it waits for.
bool wait_until_asleep(pid_t pid);

// What `file` holds; closes it unless told to keep it.
std::string contents(std::FILE* file, bool close = true);

}  // namespace program
