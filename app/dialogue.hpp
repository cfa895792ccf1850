// SPDX-License-Identifier: MIT
// One run of the program: ask for the rows and columns, then print the filled matrix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/text_input.hpp"
#include "console/text_output.hpp"
#include "machine/machine.hpp"

namespace app {

// The threshold of the memory check: a matrix whose storage is no larger than this is tried
// without asking for the memory limit, since the asking reads several files, which costs more
// than building so small a matrix, and a mapping that fails is caught all the same.
inline constexpr std::uint64_t kMemoryCheckThreshold = std::uint64_t{64} * 1024;

// What stopped a run before its report was written in full.
struct Failure {
  // One line, without the program's name.
  std::string message;
  // True where a prompt was the last thing written: the diagnostic would follow it.
  bool after_prompt = false;
  // True where what was read after that prompt ended its line, as the reply's line feed does
  // where the terminal echoes it; false where the reply had been read before the prompt was
  // written, or the input ended on the prompt's line.
  bool reply_ended_line = false;
};

// Prompts on `out`, reads the two replies from `in` and prints the report of a matrix made of
// `machine`, filled from the process's generator (matrix::process_random_source()), in blocks
// of the size that `machine.ready_output` returns for it. Refuses a matrix whose storage would
// pass `machine.memory_limit()` bytes, or whose storage cannot be mapped; the destination is
// then left as it was. Stops at the first write that fails and at a read that fails. Returns
// what went wrong, or nothing after a report written in full.
std::optional<Failure> run_dialogue(console::TextInput& in, console::TextOutput& out,
                                    const machine::Machine& machine);

}  // namespace app
