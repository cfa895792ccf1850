// SPDX-License-Identifier: MIT
// One run of the program: ask for the rows and columns, then print the filled matrix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/text_input.hpp"
#include "console/text_output.hpp"

namespace app {

// Prompts on `out`, reads the two replies from `in` and prints the report. Refuses a matrix
// whose storage would pass `memory_limit` bytes, or whose allocation fails. Stops at the
// first write that fails and at a read that fails. Returns what went wrong, in one line
// without the program's name, or nothing after a report written in full.
std::optional<std::string> run_dialogue(console::TextInput& in, console::TextOutput& out,
                                        std::uint64_t memory_limit);

}  // namespace app
